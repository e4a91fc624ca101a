/*
 * With SHELL_TEST_SEAMS defined, the hooks read environment variables: a start path, switches for
 * logging served assets, refused navigations and delivered events, and one for trusting a test
 * certificate from the configured server's host. Without it, each hook does nothing or returns its
 * plain default. The two logging switches are read once and cached in function-local statics, so
 * changing the environment after the first call has no effect.
 */
#include "platform/gtk/test_seams.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/config.hpp"
#include "app/web/origin.hpp"
#include "app/web/server_address.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace pluv::platform::test_seams {

#ifdef SHELL_TEST_SEAMS

std::string start_url(std::string_view start_url) {
  // End-to-end tests open a page of the app directly; only paths of the
  // app's own origin.
  if (const char* path = std::getenv("SHELL_TEST_START_PATH"); path != nullptr && path[0] == '/')
    return std::string(config::kOrigin) + path;
  return std::string(start_url);
}

void trust_test_server(WebKitWebContext* context) {
  const char* v = std::getenv("SHELL_TEST_IGNORE_TLS_ERRORS");
  // Only the exact value "1" turns this on; "true" or "yes" leave the context unchanged.
  if (!v || std::string_view(v) != "1") return;
  auto server = app::parse_server_address(config::kApiBaseUrl);
  // If kApiBaseUrl does not parse, no certificate is trusted and the parser's reason is logged.
  if (!server) {
    std::fprintf(stderr, "[test] no certificate is trusted: the UI is built for no server (%s)\n",
                 server.error().c_str());
    return;
  }
  GError* error = nullptr;
  // GRef releases the certificate on every return path; only the GError is freed by hand.
  GRef<GTlsCertificate> certificate(g_tls_certificate_new_from_file(SHELL_TEST_CERT_FILE, &error));
  if (!certificate.get()) {
    std::fprintf(stderr, "[test] no certificate is trusted: cannot read %s: %s\n", SHELL_TEST_CERT_FILE,
                 error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return;
  }
  // WebKit matches the host alone: the stand-in's certificate is accepted on
  // any port of that host, and from no other host.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), server.value().host.c_str());
}

namespace {

bool env_is_1(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string_view(v) == "1";
}

// A person running the test shell does not want one line per asset on the
// terminal.
bool log_served() {
  static const bool on = env_is_1("SHELL_TEST_LOG_SERVED");
  return on;
}

}  // namespace

void note_served(std::string_view uri, const assets::Response& response) {
  if (!log_served()) return;
  // URLs of the app's origin are logged as their path alone, with "-" in place of an empty asset
  // key; other URIs are logged whole.
  std::string_view path = app::is_app_url(uri, config::kOrigin) ? uri.substr(config::kOrigin.size()) : uri;
  std::fprintf(stderr, "[test] served %.*s -> %s %d %.*s\n", static_cast<int>(path.size()), path.data(),
               response.asset_key.empty() ? "-" : response.asset_key.c_str(), response.status,
               static_cast<int>(response.header("Content-Type").size()), response.header("Content-Type").data());
}

void note_refused(std::string_view uri) {
  if (!log_served()) return;
  std::fprintf(stderr, "[test] refused navigation to %.*s\n", static_cast<int>(uri.size()), uri.data());
}

bool log_delivered_events() {
  static const bool on = env_is_1("SHELL_TEST_LOG_EVENTS");
  return on;
}

void note_delivered(std::string_view event, const char* failure) {
  // This does not check SHELL_TEST_LOG_EVENTS itself; a null failure means the event was
  // delivered.
  if (failure == nullptr)
    std::fprintf(stderr, "[test] delivered %.*s\n", static_cast<int>(event.size()), event.data());
  else
    std::fprintf(stderr, "[test] not delivered %.*s: %s\n", static_cast<int>(event.size()), event.data(), failure);
}

#else

// Without SHELL_TEST_SEAMS, the environment is never read and the default start URL passes through
// unchanged.
std::string start_url(std::string_view start_url) { return std::string(start_url); }
void trust_test_server(WebKitWebContext*) {}
void note_served(std::string_view, const assets::Response&) {}
void note_refused(std::string_view) {}
bool log_delivered_events() { return false; }
void note_delivered(std::string_view, const char*) {}

#endif

}  // namespace pluv::platform::test_seams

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
  if (!v || std::string_view(v) != "1") return;
  auto server = app::parse_server_address(config::kApiBaseUrl);
  if (!server) {
    std::fprintf(stderr, "[test] no certificate is trusted: the UI is built for no server (%s)\n",
                 server.error().c_str());
    return;
  }
  GError* error = nullptr;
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

void note_served(std::string_view uri, const assets::Response& response) {
  // A person running the test shell does not want one line per asset on the
  // terminal.
  static const bool log_served = [] {
    const char* v = std::getenv("SHELL_TEST_LOG_SERVED");
    return v != nullptr && std::string_view(v) == "1";
  }();
  if (!log_served) return;
  std::string_view path = app::is_app_url(uri, config::kOrigin) ? uri.substr(config::kOrigin.size()) : uri;
  std::fprintf(stderr, "[test] served %.*s -> %s %d %.*s\n", static_cast<int>(path.size()), path.data(),
               response.asset_key.empty() ? "-" : response.asset_key.c_str(), response.status,
               static_cast<int>(response.header("Content-Type").size()), response.header("Content-Type").data());
}

#else

std::string start_url(std::string_view start_url) { return std::string(start_url); }
void trust_test_server(WebKitWebContext*) {}
void note_served(std::string_view, const assets::Response&) {}

#endif

}  // namespace pluv::platform::test_seams

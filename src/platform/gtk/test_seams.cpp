#include "platform/gtk/test_seams.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/config.hpp"
#include "app/web/origin.hpp"

namespace pluv::platform::test_seams {

#ifdef SHELL_TEST_SEAMS

std::string start_url(std::string_view start_url) {
  // End-to-end tests open a page of the app directly; only paths of the
  // app's own origin.
  if (const char* path = std::getenv("SHELL_TEST_START_PATH"); path != nullptr && path[0] == '/')
    return std::string(config::kOrigin) + path;
  return std::string(start_url);
}

void apply_tls_override(WebKitWebsiteDataManager* data) {
  // The loopback stand-in back-end has a self-signed certificate.
  if (const char* v = std::getenv("SHELL_TEST_IGNORE_TLS_ERRORS"); v && std::string_view(v) == "1")
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
}

void note_served(std::string_view uri, const assets::Response& response) {
  std::string_view path = app::is_app_url(uri, config::kOrigin) ? uri.substr(config::kOrigin.size()) : uri;
  std::fprintf(stderr, "[test] served %.*s -> %s %d %.*s\n", static_cast<int>(path.size()), path.data(),
               response.asset_key.empty() ? "-" : response.asset_key.c_str(), response.status,
               static_cast<int>(response.header("Content-Type").size()), response.header("Content-Type").data());
}

#else

std::string start_url(std::string_view start_url) { return std::string(start_url); }
void apply_tls_override(WebKitWebsiteDataManager*) {}
void note_served(std::string_view, const assets::Response&) {}

#endif

}  // namespace pluv::platform::test_seams

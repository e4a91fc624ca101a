#include "platform/gtk/web_context.hpp"

#include "app/config.hpp"
#include "platform/gtk/test_seams.hpp"
#include "platform/gtk/web_process_module.hpp"

namespace pluv::platform {

namespace {

// The folder of the running executable, which ships with the web process
// module beside it.
std::string executable_dir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  std::string out(dir);
  g_free(dir);
  g_free(exe);
  return out;
}

}  // namespace

WebContext make_web_context(SchemeResponder& responder, const std::string& data_dir) {
  WebContext web;
  web.data_dir = data_dir;
  std::string cache_dir = web.data_dir + "/cache";
  GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", web.data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web.context = GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
  test_seams::trust_test_server(web.context.get());
  if (const std::string dir = executable_dir(); !dir.empty())
    webkit_web_context_set_web_extensions_directory(web.context.get(),
                                                    (dir + "/" + std::string(kWebProcessModuleDir)).c_str());

  std::string scheme(config::kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  responder.register_on(web.context.get(), scheme.c_str());
  return web;
}

}  // namespace pluv::platform

/*
 * Builds the web view's context: a website data manager rooted at the given data folder with its
 * cache beneath it, a context on that manager, the web process modules loaded, and the app's
 * scheme marked secure and CORS-enabled before the responder is attached to answer it.
 */
#include "platform/gtk/web_context.hpp"

#include "app/config.hpp"
#include "platform/gtk/test_seams.hpp"
#include "platform/gtk/web_process_modules.hpp"

namespace pluv::platform {

WebContext make_web_context(SchemeResponder& responder, const std::string& data_dir) {
  WebContext web;
  web.data_dir = data_dir;
  // With data_dir "/d", the cache folder is "/d/cache".
  std::string cache_dir = web.data_dir + "/cache";
  GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", web.data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web.context = GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
  test_seams::trust_test_server(web.context.get());
  load_web_process_modules(web.context.get());

  std::string scheme(config::kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  responder.register_on(web.context.get(), scheme.c_str());
  return web;
}

}  // namespace pluv::platform

// The shell's code in each of its web processes (see
// platform/gtk/web_process_module.hpp). It has nothing to do there yet: the
// page's loads are left to WebKit's own CORS checks, which see every load
// and every redirect, whatever frame, world or worker it comes from.

#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {}

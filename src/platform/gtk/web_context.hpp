#pragma once
// The web view's context: one private data folder per user (local storage,
// IndexedDB, service worker, caches), and the app's own scheme, registered
// secure and CORS-enabled and answered from the embedded assets.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/scheme_responder.hpp"

namespace pluv::platform {

struct WebContext {
  GRef<WebKitWebContext> context;
  std::string data_dir;
};

// The context on `data_dir`, the data folder this process holds (see
// AppInstance), which is there already. `responder` must outlive the
// context.
WebContext make_web_context(SchemeResponder& responder, const std::string& data_dir);

}  // namespace pluv::platform

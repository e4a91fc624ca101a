#pragma once
// The web view's context: one private data folder per user (local storage,
// IndexedDB, service worker, caches), and the app's own scheme, registered
// secure and CORS-enabled and answered from the embedded assets.

#include <webkit2/webkit2.h>

#include <string>

#include "base/result.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/scheme_responder.hpp"

namespace pluv::platform {

struct WebContext {
  GRef<WebKitWebContext> context;
  std::string data_dir;
};

// Fails when the data folder cannot be made. `responder` must outlive the
// context.
Result<WebContext, std::string> make_web_context(SchemeResponder& responder);

}  // namespace pluv::platform

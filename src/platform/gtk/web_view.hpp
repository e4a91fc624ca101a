#pragma once
// The web view of the window "main": scripts on, no pop-ups, zoom held at
// 100 %, frames kept on the app's own pages and the top document one of
// them.

#include <webkit2/webkit2.h>

#include "assets/asset_server.hpp"

namespace pluv::platform {

// A new web view in `context` with `content` (the start-up script), whose
// top document is one of the pages `assets` shows. The caller owns the
// floating reference; `assets` must outlive the view.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               const assets::AssetServer& assets);

}  // namespace pluv::platform

#pragma once
// The web view of the window "main": scripts on, no pop-ups, zoom held at
// 100 %, frames kept on the app's own pages and the top document one of
// them.

#include <webkit2/webkit2.h>

namespace pluv::platform {

// A new web view in `context` with `content` (the bridge's channel and the
// start-up script). The caller owns the floating reference.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content);

}  // namespace pluv::platform

#include "platform/gtk/web_view.hpp"

#include <string>

#include "app/config.hpp"
#include "app/web/origin.hpp"
#include "platform/gtk/cors_guard_host.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/test_seams.hpp"

namespace pluv::platform {

namespace {

// Pages of other origins are never shown inside the web view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                   app::navigation_allowed(uri ? uri : "", config::kOrigin);
    if (!allowed) {
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
      test_seams::note_refused(uri ? uri : "");
    }
  });
  return handled;
}

// Zoom is off: WebKitGTK binds no zoom keys or Ctrl+wheel of its own (the
// page still gets those events), and the level is held at 100 % should
// anything else try to change it.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);
  // The page only ever shows the app, so the API of the server it was built
  // for is exempt from CORS checks: its calls carry the token headers, and
  // WebKit would otherwise send a preflight, on a TLS connection of its own,
  // before every call to a URL it has not asked about (each billing list is
  // one). The exemption is set once the web process's guard checks what it
  // must not reach.
  follow_cors_guard(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  return view;
}

}  // namespace pluv::platform

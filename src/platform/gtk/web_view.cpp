#include "platform/gtk/web_view.hpp"

#include <string>

#include "app/config.hpp"
#include "app/web/origin.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/test_seams.hpp"

namespace pluv::platform {

namespace {

// Pages of other origins are never shown inside the web view, and the top
// document is always one of the app's own pages (the start page and the
// UI's routes, never one of its scripts or images): a blank or srcdoc page
// there leaves the window empty, a blob: page holds the app's origin and
// storage, an asset shows its source, and the clerk has no way back from
// any of them but a restart.
//
// WebKit asks the same about a navigation of the top frame as about a
// sub-frame's, and frames may hold blank, srcdoc and the page's own blob:
// documents; so the top frame is held at the response of its main resource
// (which a blob: or data: page has), and, for the blank and srcdoc
// documents that WebKit shows without one, at their commit.
bool is_app_page(const char* uri, gpointer assets) {
  return uri && static_cast<const assets::AssetServer*>(assets)->shows_start_page(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer assets) {
  gboolean handled = FALSE;
  guarded([&] {
    const char* uri = nullptr;
    bool allowed = true;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return;
      uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      allowed = is_app_page(uri, assets);
    } else {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                app::navigation_allowed(uri ? uri : "", config::kOrigin);
    }
    if (!allowed) {
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
      test_seams::note_refused(uri ? uri : "");
    }
  });
  return handled;
}

// The app's page the top frame showed last, which a top document of
// another kind is replaced with.
constexpr const char* kLastAppPage = "pluv-last-app-page";

// A page may still put an asset's address there (history.pushState), which
// is no page to go back to.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer assets) {
  guarded([&] {
    const char* uri = webkit_web_view_get_uri(view);
    if (is_app_page(uri, assets)) g_object_set_data_full(G_OBJECT(view), kLastAppPage, g_strdup(uri), g_free);
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer assets) {
  guarded([&] {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (is_app_page(uri, assets)) return;
    test_seams::note_refused(uri ? uri : "");
    const auto* last = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLastAppPage));
    const std::string page = last ? std::string(last) : test_seams::start_url(config::kStartUrl);
    webkit_web_view_load_uri(view, page.c_str());
  });
}

// Zoom is off: WebKitGTK binds no zoom keys or Ctrl+wheel of its own (the
// page still gets those events), and the level is held at 100 % should
// anything else try to change it.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                               const assets::AssetServer& assets) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): GLib's user data is not const; it is only read.
  auto* pages = const_cast<assets::AssetServer*>(&assets);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), pages);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), pages);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), pages);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  return view;
}

}  // namespace pluv::platform

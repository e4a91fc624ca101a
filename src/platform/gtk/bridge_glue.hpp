#pragma once
// The invoke bridge inside WebKit: the page's calls as the web process
// module hands them over (page_channel.hpp), the answers carried back, and
// the events run as scripts in the page. The protocol itself is app::Bridge's.

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bridge/bridge.hpp"
#include "app/runtime/event_emitter.hpp"

namespace pluv::platform {

class BridgeGlue : public std::enable_shared_from_this<BridgeGlue> {
 public:
  BridgeGlue() = default;
  BridgeGlue(const BridgeGlue&) = delete;
  BridgeGlue& operator=(const BridgeGlue&) = delete;

  // The bridge is made after the glue: its app handle needs the glue's
  // emitter first.
  void set_bridge(std::unique_ptr<app::Bridge> bridge) { bridge_ = std::move(bridge); }

  // A content manager holding the start-up script (with `token` filled in)
  // for the top frame of the app's pages. The
  // caller owns the reference. This glue must outlive it.
  WebKitUserContentManager* make_content_manager(const std::string& token);

  // The web view whose pages talk to the bridge: a new document there has
  // no listeners yet.
  void attach(WebKitWebView* view);
  void detach() { view_ = nullptr; }

  // Where native code's events go: to this glue's web view, from any
  // thread, until `alive` is cleared.
  std::shared_ptr<app::EventEmitter> emitter(std::shared_ptr<std::atomic<bool>> alive);

  // Runs the script that hands `payload` to the page's listeners of `event`.
  void deliver_event(const std::string& event, const nlohmann::json& payload);

 private:
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_event_script_done(GObject* view, GAsyncResult* result, gpointer event);

  std::unique_ptr<app::Bridge> bridge_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace pluv::platform

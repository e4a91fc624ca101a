#pragma once
// The invoke bridge between the page and the native side, free of GTK so it
// can be tested on its own. The platform layer hands it each message the
// page's start-up script posts and gives it a sink for the one answer.
//
// Page -> native, one JSON text per call:
//   {"token": "<bridge token>", "cmd": "<name>", "args": {...}}
//   {"token": "<bridge token>", "cmd": "<name>", "raw": [0..255, ...]}
// Native -> page, the answer to that call:
//   {"ok": true, "value": <json>}   or   {"ok": false, "error": "<text>"}
// Native -> page, an event, run as a script in the page:
//   window.__pluvShellDeliver([[<callback id>, {"event", "id", "payload"}], ...])

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/invocation.hpp"
#include "app/bridge/listener_registry.hpp"
#include "app/runtime/app_handle.hpp"

namespace pluv::app {

// Name of the page-global function (defined by the start-up script) that the
// event scripts call.
inline constexpr std::string_view kDeliverFunction = "__pluvShellDeliver";
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

struct BridgeConfig {
  std::string token;   // known only to the start-up script of the top frame
  std::string origin;  // the app's own origin
};

class Bridge {
 public:
  Bridge(BridgeConfig config, AppHandle app, CommandHandler handler);

  // Handles one message from the page on the event-loop thread. `page_url`
  // is the web view's current address. Every message gets exactly one
  // answer through `sink`, now or later.
  void handle_message(std::string_view message, std::string_view page_url, std::unique_ptr<ReplySink> sink);

  // A new document was loaded: its predecessor's listeners are gone.
  void new_document() { listeners_.clear(); }

  // The script that delivers `payload` to every listener of `event`, or an
  // empty text when nobody listens.
  std::string event_script(const std::string& event, const nlohmann::json& payload) const;

  const ListenerRegistry& listeners() const { return listeners_; }

 private:
  void listen(Invocation& call);
  void unlisten(Invocation& call);

  BridgeConfig config_;
  AppHandle app_;
  CommandHandler handler_;
  ListenerRegistry listeners_;
};

// A random token for the bridge: 32 hex digits from the system's generator.
std::string make_bridge_token();

}  // namespace pluv::app

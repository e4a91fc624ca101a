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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/invoke_payload.hpp"
#include "app/runtime/app_handle.hpp"

namespace pluv::app {

// Name of the page-global function (defined by the start-up script) that the
// event scripts call.
inline constexpr std::string_view kDeliverFunction = "__pluvShellDeliver";
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

// Where the one answer of a call goes. `send` is called at most once, from
// any thread; the platform carries the text to the page.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send(std::string reply_text) = 0;
};

std::string reply_value_text(const nlohmann::json& value);
std::string reply_error_text(std::string_view message);

// One call from the page. Exactly one answer goes back: the first resolve or
// reject wins, later ones are ignored, and an invocation that is dropped
// unanswered (its task ended without answering) is rejected on the way out.
class Invocation {
 public:
  Invocation(std::string command, InvokePayload payload, AppHandle app, std::unique_ptr<ReplySink> sink);
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation();

  const std::string& command() const { return command_; }
  const InvokePayload& payload() const { return payload_; }
  const AppHandle& app() const { return app_; }
  bool answered() const { return sink_ == nullptr; }

  void resolve(const nlohmann::json& value);
  void reject(std::string_view message);

 private:
  void answer(std::string text);
  // A call given up (destroyed or overwritten) unanswered is rejected.
  void reject_unanswered() noexcept;

  std::string command_;
  InvokePayload payload_;
  AppHandle app_;
  std::unique_ptr<ReplySink> sink_;
};

// The application's command handler. Returns true when it took the call
// (moving the invocation out, to answer it later), false when the name is
// not one of its commands; the bridge then refuses it.
using CommandHandler = std::function<bool(Invocation&)>;

// The page's event listeners. Only touched on the event-loop thread.
class ListenerRegistry {
 public:
  struct Listener {
    std::uint32_t event_id;
    std::uint32_t handler;  // the page's callback id
  };

  std::uint32_t listen(const std::string& event, std::uint32_t handler);
  void unlisten(const std::string& event, std::uint32_t event_id);
  std::vector<Listener> listeners_of(const std::string& event) const;
  std::size_t size() const;
  void clear();

 private:
  std::vector<std::pair<std::string, Listener>> listeners_;
  std::uint32_t next_id_ = 1;
};

// Event names the page may listen to: letters, digits, "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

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

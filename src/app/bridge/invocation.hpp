#pragma once
// One call from the page and the one answer it gets, and the application's
// handler that is offered the calls that are not the bridge's own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/invoke_payload.hpp"
#include "app/runtime/app_handle.hpp"

namespace pluv::app {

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

}  // namespace pluv::app

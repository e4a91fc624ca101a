#include "app/bridge/invocation.hpp"

#include <utility>

#include "base/text.hpp"

namespace pluv::app {

using nlohmann::json;

std::string reply_value_text(const json& value) { return text::json_text(json{{"ok", true}, {"value", value}}); }

std::string reply_error_text(std::string_view message) {
  // Error texts may come from the system (port names, OS messages) and need
  // not be UTF-8; json_text gives them to the page with replacement characters.
  return text::json_text(json{{"ok", false}, {"error", std::string(message)}});
}

Invocation::Invocation(std::string command, InvokePayload payload, AppHandle app, std::unique_ptr<ReplySink> sink)
    : command_(std::move(command)), payload_(std::move(payload)), app_(std::move(app)), sink_(std::move(sink)) {}

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  if (this != &other) {
    reject_unanswered();
    command_ = std::move(other.command_);
    payload_ = std::move(other.payload_);
    app_ = std::move(other.app_);
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Invocation::~Invocation() { reject_unanswered(); }

void Invocation::reject_unanswered() noexcept {
  if (answered()) return;
  try {
    reject("Command " + command_ + " ended without an answer");
  } catch (...) {
    // Nothing can be passed on from here; the page keeps waiting.
  }
}

void Invocation::resolve(const json& value) { answer(reply_value_text(value)); }

void Invocation::reject(std::string_view message) { answer(reply_error_text(message)); }

void Invocation::answer(std::string text) {
  if (auto sink = std::exchange(sink_, nullptr)) sink->send(std::move(text));
}

}  // namespace pluv::app

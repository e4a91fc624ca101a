#pragma once
// The one way native code talks to the page unprompted: a named event with
// a JSON payload, delivered to every listener of that name in every page.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace pluv::app {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Callable from any thread. Returns false when the event could not be
  // handed to the page (no window any more); callers may ignore it.
  virtual bool emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace pluv::app

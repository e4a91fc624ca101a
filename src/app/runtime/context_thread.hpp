#pragma once
// The application context is built on a thread of its own with an 8 MiB
// stack (the event-loop thread keeps the default stack), and the caller
// waits for it at once.

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "base/panic.hpp"

namespace pluv::app {

inline constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;
inline constexpr const char* kContextThreadName = "app-context";

// Runs `body` on a new thread named "app-context" with an 8 MiB stack and
// joins it. Answers false when `body` ended with an unrecoverable error
// (already reported by that thread). A thread that cannot be started is an
// unrecoverable error of the caller.
bool run_on_context_thread(const std::function<void()>& body);

// Builds a value on the context thread. When that fails, the thread has
// written its own report; this adds the caller's line and ends the process.
template <class T, class Build>
T build_on_context_thread(Build&& build) {
  std::optional<T> value;
  if (!run_on_context_thread([&] { value.emplace(build()); }))
    panic("the application context failed during its creation");
  return std::move(*value);
}

}  // namespace pluv::app

#pragma once
// The application context is built on a thread of its own with an 8 MiB
// stack (the event-loop thread keeps the default stack), and the caller
// waits for it at once.

#include <cstddef>
#include <functional>

namespace pluv::app {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "app-context";

// Runs `body` on a new thread named "app-context" with an 8 MiB stack and
// joins it. Answers false when `body` ended with an unrecoverable error
// (already reported by that thread). A thread that cannot be started is an
// unrecoverable error of the caller.
bool run_on_context_thread(const std::function<void()>& body);

}  // namespace pluv::app

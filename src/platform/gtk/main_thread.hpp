#pragma once
// Work handed to the GTK main loop from any thread, and the guard every
// callback from GTK or WebKit runs under: an exception cannot unwind through
// their C frames, so it is reported and the process ends at once.

#include <functional>
#include <source_location>

namespace pluv::platform {

// Runs `fn` on the event-loop thread at its next turn.
void post_to_main(std::function<void()> fn);

// Runs `fn` now when called on the event-loop thread, else at its next turn.
void run_on_main(std::function<void()> fn);

// Runs `fn`; an exception leaving it is an unrecoverable error.
void guarded(const std::function<void()>& fn, std::source_location where = std::source_location::current());

}  // namespace pluv::platform

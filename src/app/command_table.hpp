#pragma once
// The application's commands. There is exactly one: `write_serial`.

#include "app/bridge/invocation.hpp"

namespace pluv::app {

inline constexpr std::string_view kWriteSerial = "write_serial";

// Takes `write_serial` (exact name: no trimming, no case folding) by moving
// the call into a task on the app's runtime, which answers the page once the
// command has finished, failed or thrown. Any other name is left alone and
// answered false.
bool dispatch_command(Invocation& call);

}  // namespace pluv::app

#pragma once

namespace pluv {

// The executable's entry: runs the application and does not return.
[[noreturn]] void executable_main();

// Builds the application context on its own thread, builds the application
// with the set-up hook and the command table, and runs the event loop until
// the window is closed. Ends the process: 0 after a normal close, 101 after
// an unrecoverable error.
[[noreturn]] void run_app();

}  // namespace pluv

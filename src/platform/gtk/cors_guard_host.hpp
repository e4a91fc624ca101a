#pragma once
// The shell's side of the API's CORS exemption: the web process guard is
// loaded from beside the executable, and the web view exempts the server's
// API only while a guard in its web process has said that it checks the
// requests (see cors_guard.hpp). A web process that ends takes its guard
// along, so the exemption goes with it until the next one's guard speaks.

#include <webkit2/webkit2.h>

namespace pluv::platform {

// Has `context` load the guard into its web processes, when the UI is built
// for a server to exempt. Without the guard's module beside the executable
// it says so on standard error, and nothing is exempt.
void load_cors_guard(WebKitWebContext* context);

// Sets and clears `view`'s exemption as its web process's guard comes and
// goes.
void follow_cors_guard(WebKitWebView* view);

}  // namespace pluv::platform

#pragma once
// What the program hands the shell to build its application from: the
// set-up hook, run once when the loop is ready, and the command handler the
// bridge offers the page's application commands to; and the event callback
// the run is given, which sees every application event.

#include <functional>
#include <string>

#include "app/bridge/invocation.hpp"
#include "app/runtime/app_handle.hpp"
#include "base/result.hpp"

namespace pluv::app {

using SetupHook = std::function<Result<Unit, std::string>(const AppHandle&)>;
using EventCallback = std::function<void(const AppHandle&, AppEvent)>;

// The shell's defaults plus exactly the two settings the program makes.
struct AppBuilder {
  SetupHook setup;
  CommandHandler invoke_handler;
};

}  // namespace pluv::app

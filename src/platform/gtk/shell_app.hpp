#pragma once
// The application on GTK 3 and WebKitGTK: one window "main" with its web
// view, the app's origin served from the embedded assets, the invoke bridge
// and the event loop.

#include <memory>
#include <string>

#include "app/runtime/app_builder.hpp"
#include "base/result.hpp"
#include "platform/gtk/app_context.hpp"

namespace pluv::platform {

using app::AppBuilder;
using app::EventCallback;

class ShellApp {
 public:
  // Initialises GTK, makes this process the one app of its data folder and
  // makes the web view's context. Fails when there is no display or the web
  // view's data folder or its lock cannot be made. A second start on a data
  // folder whose app runs ends the process here instead (exit status 0 or
  // 75, see AppInstance::claim).
  static Result<std::unique_ptr<ShellApp>, std::string> build(AppBuilder builder, AppContext context);

  // Runs the event loop until the window is closed, then ends the process
  // with the loop's exit code.
  [[noreturn]] void run(EventCallback on_event);

  ~ShellApp();
  struct Host;

 private:
  explicit ShellApp(std::shared_ptr<Host> host) : host_(std::move(host)) {}
  std::shared_ptr<Host> host_;
};

}  // namespace pluv::platform

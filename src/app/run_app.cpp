#include "app/run_app.hpp"

#include "app/command_table.hpp"
#include "app/lifecycle.hpp"
#include "app/runtime/context_thread.hpp"
#include "assets/asset_table.hpp"
#include "base/panic.hpp"
#include "platform/gtk/app_context.hpp"
#include "platform/gtk/shell_app.hpp"

namespace pluv {

void executable_main() { run_app(); }

void run_app() {
  app::AppBuilder builder;
  builder.setup = [](const app::AppHandle& handle) { return app::on_setup(handle); };
  builder.invoke_handler = app::dispatch_command;

  auto context = app::build_on_context_thread<platform::AppContext>(
      [] { return platform::build_app_context(assets::embedded_assets()); });

  auto app = platform::ShellApp::build(std::move(builder), std::move(context));
  if (!app.ok()) panic("error while building the application: " + app.error());

  app.value()->run(app::on_app_event);
}

}  // namespace pluv

#include "app/lifecycle.hpp"

namespace pluv::app {

Result<Unit, std::string> on_setup(const AppHandle& app, const StartSerialManager& start) {
  // The hook runs once, so this registration is always the first.
  (void)app.state().manage(start(app.emitter()));
  return Unit{};
}

void on_app_event(const AppHandle& app, AppEvent event) {
  if (event != AppEvent::Exit) return;
  auto manager = app.state().get<serial::SerialManager>();
  if (!manager) return;
  manager->keep_running.store(false);
  manager->disconnect_port();
}

}  // namespace pluv::app

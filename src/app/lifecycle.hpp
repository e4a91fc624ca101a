#pragma once
// Ties the serial link to the application's life: set-up creates the one
// serial manager and makes it shared state; the exit event stops it.

#include <functional>
#include <memory>
#include <string>

#include "app/runtime/app_handle.hpp"
#include "base/result.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::app {

using StartSerialManager = std::function<std::shared_ptr<serial::SerialManager>(std::shared_ptr<EventEmitter>)>;

// Runs once, on the event-loop thread, after the window exists and before
// the page's first request. Never fails.
Result<Unit, std::string> on_setup(const AppHandle& app,
                                   const StartSerialManager& start = serial::start_serial_manager);

// Sees every application event after the shell's own handling; only the exit
// event does anything. Never refuses an exit.
void on_app_event(const AppHandle& app, AppEvent event);

}  // namespace pluv::app

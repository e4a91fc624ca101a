/*
 * Builds the table of the application's commands on first use and offers each call to it.
 */
#include "app/command_table.hpp"

#include "app/bridge/command_registry.hpp"
#include "commands/write_serial.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::app {

namespace {

const CommandRegistry& command_table() {
  // A function-local static is initialised exactly once, even when dispatch is first called from
  // several threads.
  static const CommandRegistry table = [] {
    CommandRegistry commands;
    commands.add(std::string(kWriteSerial), [](const Invocation& call) {
      // The serial manager is fetched from the app's state on each call, on the worker thread that
      // runs the body.
      return commands::write_serial(call.app().state().get<serial::SerialManager>(), call.payload());
    });
    return commands;
  }();
  return table;
}

}  // namespace

bool dispatch_command(Invocation& call) { return command_table().dispatch(call); }

}  // namespace pluv::app

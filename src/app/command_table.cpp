#include "app/command_table.hpp"

#include <exception>
#include <memory>

#include "base/panic.hpp"
#include "commands/write_serial.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::app {

bool dispatch_command(Invocation& call) {
  const std::string& name = call.command();
  if (name != kWriteSerial) return false;

  // std::function needs a copyable target; the call itself moves only.
  auto owned = std::make_shared<Invocation>(std::move(call));
  const AppHandle& app = owned->app();
  app.tasks().spawn([owned] {
    try {
      auto hw = owned->app().state().get<serial::SerialManager>();
      auto result = commands::write_serial(hw, owned->payload());
      if (result.ok())
        owned->resolve(result.value());
      else
        owned->reject(result.error());
    } catch (const ThreadPanic& p) {
      owned->reject("Command write_serial failed: " + p.message);
    } catch (const std::exception& e) {
      owned->reject(std::string("Command write_serial failed: ") + e.what());
    } catch (...) {
      owned->reject("Command write_serial failed");
    }
  });
  return true;
}

}  // namespace pluv::app

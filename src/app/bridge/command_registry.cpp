/*
 * Looks up a call's command by exact name and, when found, moves the call into a task on the app's
 * runtime that runs the body and turns its result or any exception into the call's one answer.
 */
#include "app/bridge/command_registry.hpp"

#include <exception>
#include <memory>

#include "base/panic.hpp"

namespace pluv::app {

void CommandRegistry::add(std::string name, CommandBody body) { bodies_.emplace(std::move(name), std::move(body)); }

bool CommandRegistry::dispatch(Invocation& call) const {
  auto it = bodies_.find(call.command());
  if (it == bodies_.end()) return false;

  // std::function needs a copyable target; the call itself moves only.
  auto owned = std::make_shared<Invocation>(std::move(call));
  const AppHandle& app = owned->app();
  // The task captures a copy of the body and a share of the invocation, so it no longer depends on
  // the map or on the caller's `call` once spawned.
  app.tasks().spawn([owned, body = it->second] {
    const std::string& name = owned->command();
    try {
      auto result = body(*owned);
      if (result.ok())
        owned->resolve(result.value());
      else
        owned->reject(result.error());
    } catch (const ThreadPanic& p) {
      // A reject after an earlier resolve is ignored, because the first answer empties the sink.
      owned->reject("Command " + name + " failed: " + p.message);
    } catch (const std::exception& e) {
      owned->reject("Command " + name + " failed: " + e.what());
    } catch (...) {
      owned->reject("Command " + name + " failed");
    }
  });
  return true;
}

}  // namespace pluv::app

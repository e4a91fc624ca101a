#pragma once
// The one running app of a data folder: this process holds the folder's
// lock for its whole life and, where there is a session bus, answers there
// when a later start asks for its window. See app/instance/instance_rules.hpp.

#include <functional>
#include <memory>
#include <string>

#include "app/instance/folder_lock.hpp"
#include "base/result.hpp"
#include "platform/gtk/instance_bus.hpp"

namespace pluv::platform {

class AppInstance {
 public:
  // Makes this process the app of `folder`, before anything else touches
  // the folder, or ends the process: a second start asks the running app to
  // bring its window forward and exits with 0 once it has, else writes why
  // it could not on standard error and exits with 75. Errors: the folder or
  // its lock cannot be used.
  static Result<std::unique_ptr<AppInstance>, std::string> claim(const std::string& folder);

  // What a later start's ask runs, on the event-loop thread.
  void on_activate(std::function<void()> fn);

  // Off the bus, once the app is closing: a start from then on waits for
  // this process to end (and the lock to come free) instead of being told
  // that a window it will never see was brought forward. The lock stays
  // until the process ends.
  void leave_bus() { bus_.reset(); }

  AppInstance(app::instance::FolderLock lock, std::unique_ptr<BusPresence> bus)
      : lock_(std::move(lock)), bus_(std::move(bus)) {}

 private:
  app::instance::FolderLock lock_;
  std::unique_ptr<BusPresence> bus_;  // none without a session bus
};

}  // namespace pluv::platform

#pragma once
// Placeholder until the serial link lands: the shell's set-up and exit
// handling already talk to this interface.

#include <atomic>
#include <memory>

#include "app/event_emitter.hpp"

namespace pluv::serial {

class SerialManager {
 public:
  explicit SerialManager(std::shared_ptr<app::EventEmitter> events) : events_(std::move(events)) {}

  // Cleared once, at exit; the monitor thread ends at its next pass.
  std::atomic<bool> keep_running{true};

  // Marks the manager not connected and closes its handle to the port.
  void disconnect_port();

 private:
  std::shared_ptr<app::EventEmitter> events_;
};

// Creates the one manager and starts its monitor thread.
std::shared_ptr<SerialManager> start_serial_manager(std::shared_ptr<app::EventEmitter> events);

}  // namespace pluv::serial

#include "hardware/serial/serial_manager.hpp"

namespace pluv::serial {

void SerialManager::disconnect_port() {}

std::shared_ptr<SerialManager> start_serial_manager(std::shared_ptr<app::EventEmitter> events) {
  return std::make_shared<SerialManager>(std::move(events));
}

}  // namespace pluv::serial

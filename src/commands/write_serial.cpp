#include "commands/write_serial.hpp"

namespace pluv::commands {

Result<nlohmann::json, std::string> write_serial(const std::shared_ptr<serial::SerialManager>&,
                                                 const app::InvokePayload&) {
  return Err{std::string("state not registered for field `hw` of command `write_serial`")};
}

}  // namespace pluv::commands

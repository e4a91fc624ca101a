#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/invoke_payload.hpp"
#include "base/result.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::commands {

// Body of the page's `write_serial` command. Runs on a worker thread and may
// block it for seconds. `hw` is null while no manager is registered.
// Answers the byte count written, or the text the page's call rejects with.
Result<nlohmann::json, std::string> write_serial(const std::shared_ptr<serial::SerialManager>& hw,
                                                 const app::InvokePayload& payload);

// Reads the argument `data` as bytes: an array whose every element is an
// integer from 0 to 255. Anything else is refused, never wrapped into a
// byte. The error is the whole failure text of the call.
Result<std::vector<std::uint8_t>, std::string> read_write_serial_data(const app::InvokePayload& payload);

}  // namespace pluv::commands

#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/invoke_payload.hpp"
#include "app/result.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::commands {

// Body of the page's `write_serial` command. Runs on a worker thread and may
// block it for seconds. `hw` is null while no manager is registered.
// Answers the byte count written, or the text the page's call rejects with.
Result<nlohmann::json, std::string> write_serial(const std::shared_ptr<serial::SerialManager>& hw,
                                                 const app::InvokePayload& payload);

}  // namespace pluv::commands

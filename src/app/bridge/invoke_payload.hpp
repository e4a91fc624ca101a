#pragma once
// What the page sends with a command: normally a JSON argument object, but
// the bridge can also carry a raw byte body.

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace pluv::app {

using RawBody = std::vector<std::uint8_t>;
using InvokePayload = std::variant<nlohmann::json, RawBody>;

}  // namespace pluv::app

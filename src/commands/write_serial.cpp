/*
 * Turns the page's `write_serial` arguments into bytes and passes them to the serial manager.
 * read_write_serial_data checks its input in this order: the payload kind, then an object holding
 * `data`, then an array, then each element. The first failure it meets returns kArgError followed
 * by a text that names what was found. write_serial refuses a null manager, then hands the bytes
 * to write_port, which may wait for a connection. It answers the count that write_port reports.
 */
#include "commands/write_serial.hpp"

#include <variant>

#include "base/text.hpp"

namespace pluv::commands {
namespace {

using nlohmann::json;

const std::string kArgError = "invalid args `data` for command `write_serial`: ";

// What a JSON value is, for a refusal that says what was found.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case json::value_t::string:
      // json_text quotes the string and replaces invalid UTF-8, so the message stays valid text
      // whatever the page sent.
      return "string " + text::json_text(v);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating-point number `" + v.dump() + "`";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    default:
      return "a value of another kind";
  }
}

bool is_byte(const json& v) {
  // Unsigned integers only need the upper bound: 255 passes, 256 is refused.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 255;
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // Signed integers also need the lower bound, so -1 is refused rather than wrapped to 255.
    return n >= 0 && n <= 255;
  }
  return false;  // floats (even 1.0), booleans, texts, null
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_write_serial_data(const app::InvokePayload& payload) {
  if (std::holds_alternative<app::RawBody>(payload)) {
    // A raw-bytes body is refused before std::get<json> below, which would otherwise throw on it.
    return Err{kArgError + "command write_serial expected a value for key data but the IPC call used a bytes payload"};
  }
  const json& args = std::get<json>(payload);
  // Arguments that are not an object, such as an array, are reported as missing the key.
  if (!args.is_object() || !args.contains("data")) {
    return Err{kArgError + "command write_serial missing required key data"};
  }
  const json& data = args.at("data");
  if (!data.is_array()) {
    return Err{kArgError + "expected an array of integers from 0 to 255, found " + describe(data)};
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const json& v = data[i];
    if (!is_byte(v)) {
      // Only the first bad element is named: for [1, 300] the text ends "index 1, found integer
      // `300`".
      return Err{kArgError + "expected an integer from 0 to 255 at index " + std::to_string(i) + ", found " +
                 describe(v)};
    }
    // is_byte has already limited the value to 0..255, so reading it as uint64_t suits both
    // integer kinds and the narrowing keeps the value.
    bytes.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
  }
  return bytes;
}

Result<nlohmann::json, std::string> write_serial(const std::shared_ptr<serial::SerialManager>& hw,
                                                 const app::InvokePayload& payload) {
  if (!hw) return Err{std::string("state not registered for field `hw` of command `write_serial`")};
  auto bytes = read_write_serial_data(payload);
  if (!bytes) return Err{std::move(bytes).error()};
  auto written = hw->write_port(bytes.value());
  // display() puts the error kind's label in front of its detail.
  if (!written) return Err{written.error().display()};
  return json(static_cast<std::uint64_t>(written.value()));
}

}  // namespace pluv::commands

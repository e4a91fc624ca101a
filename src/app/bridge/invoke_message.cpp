#include "app/bridge/invoke_message.hpp"

namespace pluv::app {

using nlohmann::json;

Result<json, std::string> read_invoke_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes)
    return Err{"malformed invoke message: longer than " + std::to_string(kMaxMessageBytes) + " bytes"};

  // The parser itself keeps its place on the heap; only the values it would
  // build must stay shallow. Once too deep, nothing more is kept.
  bool too_deep = false;
  auto keep = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxMessageDepth)
      too_deep = true;
    return !too_deep;
  };
  json msg = json::parse(text, keep, /*allow_exceptions=*/false);
  if (too_deep)
    return Err{"malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) +
               " arrays and objects"};
  if (msg.is_discarded() || !msg.is_object()) return Err{std::string("malformed invoke message: not a JSON object")};
  return msg;
}

}  // namespace pluv::app

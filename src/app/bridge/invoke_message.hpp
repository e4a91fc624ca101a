#pragma once
// Reading the text a page posts to the bridge. Any script of the page can
// post anything there, so the text is bounded before it is trusted with
// anything: its length before it is looked at, its nesting, its numbers and
// its shape in a first pass that builds nothing, and only then, for a
// message that carries the right token, the JSON value itself. Both passes
// do work in proportion to the text's length, however its values are
// arranged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/message_limits.hpp"
#include "base/result.hpp"

namespace pluv::app {

// Arrays and objects inside one another, the message's own object counted.
// A call needs three; copying, printing or comparing a value recurses once
// a level, so a deeper one could exhaust the thread's stack.
inline constexpr int kMaxMessageDepth = 32;
// The longest number token: a call's numbers are bytes and ids, and
// JSON.stringify writes no number longer than 24 characters.
inline constexpr std::size_t kMaxNumberChars = 32;

// What the first pass learns of a message that keeps the limits.
struct MessageOutline {
  // The message's own "token" member when it is a text. Of repeated
  // members the last one counts, as in the parsed value.
  std::optional<std::string> token;
};

// Checks that the text is one JSON object within the limits, without
// building any value; the refusal text the page gets otherwise. `steps`,
// when given, receives how many steps the pass took: never more than the
// text has bytes.
Result<MessageOutline, std::string> outline_invoke_message(std::string_view text, std::size_t* steps = nullptr);

// The message as a JSON object. Meant for a text whose outline passed: the
// limits are not checked again.
Result<nlohmann::json, std::string> parse_outlined_message(std::string_view text);

}  // namespace pluv::app

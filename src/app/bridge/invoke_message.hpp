#pragma once
// Reading the text a page posts to the bridge. Any script of the page can
// post anything there, so the text is bounded before it is trusted with
// anything: its length before it is parsed, its nesting while it is.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace pluv::app {

// Far above any call the UI makes (a light frame is a few dozen bytes), and
// above the largest flat messages the bridge has to carry on (texts of
// several megabytes, arrays of millions of bytes).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;
// Arrays and objects inside one another, the message's own object counted.
// A call needs three; copying, printing or comparing a value recurses once
// a level, so a deeper one could exhaust the thread's stack.
inline constexpr int kMaxMessageDepth = 32;

// The message as a JSON object, or the refusal text the page gets.
Result<nlohmann::json, std::string> read_invoke_message(std::string_view text);

}  // namespace pluv::app

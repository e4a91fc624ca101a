// libFuzzer target: the bridge's outline pass against a strict JSON reader.
// What the pass lets through the reader takes as an object, with the same
// token, unless a number is beyond the range of a double (which the bridge
// reads as such); what it calls no JSON object the reader does not take as
// one; and it never takes more steps than the text has bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge/invoke_message.hpp"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t steps = 0;
  auto outline = pluv::app::outline_invoke_message(text, &steps);
  require(steps <= size);
  // The reader stops at a NUL byte as at the end; the outline pass takes
  // none anywhere.
  if (text.find('\0') != std::string_view::npos) {
    require(!outline);
    return 0;
  }
  const nlohmann::json read = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const bool an_object = !read.is_discarded() && read.is_object();
  if (outline && !an_object) {
    auto parsed = pluv::app::parse_outlined_message(text);
    require(!parsed && parsed.error() == "malformed invoke message: a number beyond the range of a double");
  } else if (outline) {
    auto token = read.find("token");
    std::optional<std::string> expected;
    if (token != read.end() && token->is_string()) expected = token->get<std::string>();
    require(outline.value().token == expected);
  } else if (outline.error() == "malformed invoke message: not a JSON object") {
    require(!an_object);
  } else if (outline.error().find("lone surrogate") != std::string::npos) {
    require(read.is_discarded());
  }
  return 0;
}

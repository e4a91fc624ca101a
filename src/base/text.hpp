#pragma once
// Text helpers shared by asset serving, the bridge and the commands. Nothing
// here aborts on bad input: bytes that are not UTF-8 become U+FFFD.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pluv::text {

// Valid UTF-8 stays as it is; each maximal invalid subsequence becomes one
// U+FFFD (the replacement practice of the Unicode standard).
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

bool is_valid_utf8(std::string_view bytes);

// The length of the valid UTF-8 sequence that starts at `bytes[at]`, or 0
// when none starts there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

// Decodes %XX escapes (hex digits in either case). A "%" that does not start
// a valid escape stays as it is. The result may hold any bytes.
std::string percent_decode(std::string_view s);

// JSON text with invalid UTF-8 in strings replaced as utf8_lossy does, never
// throwing.
std::string json_text(const nlohmann::json& value);

}  // namespace pluv::text

#pragma once
// Hex digits both ways: one digit's value, for the readers of escapes (the
// text helpers' decoding and the bridge's outline pass), and a number
// written in hex, for the names and tokens the shell makes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pluv::text {

// 0 to 15 for a digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `value` in lower-case hex digits, with leading zeros up to `min_digits`.
inline std::string hex_text(std::uint64_t value, std::size_t min_digits = 1) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789abcdef"[value % 16]);
    value /= 16;
  } while (value != 0);
  if (out.size() < min_digits) out.insert(0, min_digits - out.size(), '0');
  return out;
}

}  // namespace pluv::text

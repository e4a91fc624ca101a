#pragma once
// The bounds of a page's message, which the web process checks before the
// shell is handed a message at all and the bridge checks again.

#include <cstddef>
#include <string>

namespace pluv::app {

// Far above any call the UI makes (a light frame is a few dozen bytes), and
// above the largest flat messages the bridge has to carry on (texts of
// several megabytes, arrays of millions of bytes).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;

inline std::string too_long_refusal() {
  return "malformed invoke message: longer than " + std::to_string(kMaxMessageBytes) + " bytes";
}

}  // namespace pluv::app

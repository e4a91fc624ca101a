#pragma once
// Files the packer embeds unchanged, shared by every shell executable.

#include <cstdint>
#include <span>

namespace pluv::assets {

std::span<const std::uint8_t> window_icon_png();    // icons/32x32.png
std::span<const std::uint8_t> startup_script_js();  // src/platform/gtk/startup_script.js

}  // namespace pluv::assets

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/result.hpp"

namespace pluv::assets {

// Decompresses one whole Brotli stream. The output starts at the size of
// the input and grows as needed; input and output pass through 4 KiB steps.
// Truncated, corrupt or over-long input is an error, never a partial answer.
Result<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace pluv::assets

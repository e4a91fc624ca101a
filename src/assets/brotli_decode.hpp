#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace pluv::assets {

// Decompresses one whole Brotli stream. The output starts at `size_hint`
// (the decoded size the asset table records) or, without one, at the size
// of the input, and grows as needed; input and output pass through 4 KiB
// steps. Truncated, corrupt or over-long input is an error, never a partial
// answer.
Result<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                                 std::size_t size_hint = 0);

}  // namespace pluv::assets

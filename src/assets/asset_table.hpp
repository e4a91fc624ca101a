#pragma once
// The user interface's files, compiled into the executable by the asset
// packer: one record per file, Brotli-compressed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pluv::assets {

struct EmbeddedAsset {
  std::string_view name;               // path below the asset folder, with a leading "/"
  std::span<const std::uint8_t> data;  // Brotli (RFC 7932)
  std::size_t decoded_size;
};

// The table of the executable being built; defined by the generated source.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace pluv::assets

#pragma once
// Everything the application is built from, made once before it exists:
// the compiled configuration (see app/config.hpp), the embedded assets with
// their server, the window icon and the package's name and version.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_server.hpp"
#include "assets/asset_table.hpp"

namespace pluv::platform {

struct AppContext {
  std::shared_ptr<const assets::AssetServer> assets;
  std::vector<std::uint8_t> window_icon_rgba;  // 32 x 32, 4 bytes a pixel
  std::string_view package_name;
  std::string_view package_version;
};

// Builds the context; an unusable embedded icon is an unrecoverable error.
AppContext build_app_context(std::span<const assets::EmbeddedAsset> table);

}  // namespace pluv::platform

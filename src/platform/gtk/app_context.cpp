/*
 * Builds the AppContext from compiled configuration: an asset server over the embedded table at
 * the configured origin, the product name and version, and the window icon decoded from the
 * embedded PNG into tightly packed RGBA rows. Any failure to decode the icon, or an icon of the
 * wrong shape, panics, so a returned context always carries exactly config::kIconBytes of icon.
 */
#include "platform/gtk/app_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>

#include "app/config.hpp"
#include "assets/blobs.hpp"
#include "base/panic.hpp"

namespace pluv::platform {

namespace {

std::vector<std::uint8_t> decode_window_icon(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) panic("window icon: no PNG loader");
  GError* error = nullptr;
  // The && skips close when write already failed, so error holds the first failure; close is what
  // finishes decoding.
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) && gdk_pixbuf_loader_close(loader, &error);
  // The message is copied before the error is freed so the panic below can still quote it.
  std::string why = error ? error->message : "";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::vector<std::uint8_t> rgba;
  // Only a kIconSize-square, 8-bit, four-channel image with alpha is accepted; anything else
  // leaves rgba empty.
  if (pixbuf && gdk_pixbuf_get_width(pixbuf) == config::kIconSize &&
      gdk_pixbuf_get_height(pixbuf) == config::kIconSize && gdk_pixbuf_get_has_alpha(pixbuf) &&
      gdk_pixbuf_get_n_channels(pixbuf) == 4 && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    rgba.resize(config::kIconBytes);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // The row stride can be wider than a row's pixels, so rows are copied one by one, dropping
    // padding; for 4096 bytes at 32 pixels, row_bytes is 128.
    const std::ptrdiff_t stride = gdk_pixbuf_get_rowstride(pixbuf);
    const std::size_t row_bytes = config::kIconBytes / config::kIconSize;
    for (std::size_t y = 0; y < config::kIconSize; ++y)
      std::memcpy(rgba.data() + y * row_bytes, pixels + static_cast<std::ptrdiff_t>(y) * stride, row_bytes);
  } else if (ok) {
    // When decoding itself failed, why keeps the GError text instead.
    why = "not a 32x32 RGBA image";
  }
  // The pixbuf belongs to the loader, so its pixels are copied out before this unref.
  g_object_unref(loader);
  if (rgba.empty()) panic("invalid window icon: " + why);
  return rgba;
}

}  // namespace

AppContext build_app_context(std::span<const assets::EmbeddedAsset> table) {
  AppContext context;
  context.assets = std::make_shared<const assets::AssetServer>(table, std::string(config::kOrigin));
  context.window_icon_rgba = decode_window_icon(assets::window_icon_png());
  context.package_name = config::kProductName;
  context.package_version = config::kVersion;
  return context;
}

}  // namespace pluv::platform

#pragma once
// The shell's configuration, fixed at build time. Nothing here is read from
// files, arguments or the environment.

#include <cstddef>
#include <string_view>

namespace pluv::config {

inline constexpr std::string_view kProductName = "pluv-sass";
inline constexpr std::string_view kVersion = "0.1.0";
// Names the web view's data folder below the user's data directory.
inline constexpr std::string_view kIdentifier = "com.vdx.dev";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Brenvik计费系统";
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 600;
inline constexpr bool kWindowMaximized = true;

// The page's origin. Local storage, IndexedDB, the service worker and its
// caches belong to it, so it must never change between releases.
inline constexpr std::string_view kScheme = "pluv";
inline constexpr std::string_view kHost = "app.localhost";
inline constexpr std::string_view kOrigin = "pluv://app.localhost";
// The start page "index.html" is shown as the origin's root.
inline constexpr std::string_view kStartUrl = "pluv://app.localhost/";

// The server the embedded UI talks to, as the UI was built (empty: the
// page's own origin).
#ifndef PLUV_API_BASE_URL
#define PLUV_API_BASE_URL ""
#endif
inline constexpr std::string_view kApiBaseUrl = PLUV_API_BASE_URL;

// The window icon: 32 x 32 RGBA.
inline constexpr int kIconSize = 32;
inline constexpr std::size_t kIconBytes = std::size_t{32} * 32 * 4;

}  // namespace pluv::config

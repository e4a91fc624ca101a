#pragma once
// The shell's module in its web processes (web_process/module.cpp, built as
// pluv-sass-web-process.so): WebKit loads it into each web process of the
// shell from a folder beside the executable, which ships with it.

#include <string_view>

namespace pluv::platform {

// The folder beside the executable that holds the module. WebKit loads every
// module of the folder.
inline constexpr std::string_view kWebProcessModuleDir = "web-extensions";

}  // namespace pluv::platform

#pragma once
// What the shell and its web process guard (web_process/cors_guard.cpp)
// agree on. The guard is a module that WebKit loads into the web process
// from a folder beside the executable; once it checks a page's requests it
// sends the web view the message below with the pattern it guards, and only
// then does the web view exempt that pattern from CORS checks. Without the
// module there is no exemption: the UI's calls are then preflighted.

#include <string_view>

namespace pluv::platform {

// The module's file in the folder of web process modules
// (web_process_modules.hpp).
inline constexpr std::string_view kCorsGuardModule = "pluv-sass-cors-guard.so";

// The guard's word to the web view; its parameter is the pattern guarded.
inline constexpr const char* kCorsGuardMessage = "pluv:cors-guard";

}  // namespace pluv::platform

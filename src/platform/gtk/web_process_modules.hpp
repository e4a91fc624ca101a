#pragma once
// The modules WebKit loads into the shell's web processes, from a folder
// beside the executable (built with it; the release ships with it): the
// page's calls to the shell (page_channel.hpp). WebKit loads every module of
// the folder.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace pluv::platform {

inline constexpr std::string_view kWebProcessModuleDir = "web-extensions";

// Where `module` of that folder is.
std::string web_process_module_path(std::string_view module);

// Has `context` load the folder's modules into its web processes. Without
// the page's channel there, it says on standard error that the page cannot
// call the shell (the page's calls then fail at once).
void load_web_process_modules(WebKitWebContext* context);

}  // namespace pluv::platform

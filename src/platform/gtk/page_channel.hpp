#pragma once
// What the shell and its web process module (web_process/page_channel.cpp)
// agree on for the page's calls. The module hands the main frame's page a
// native function that checks what it is given there, in the web process,
// and passes the shell nothing but a text of bounded length; no frame can
// post into the shell's process any other way, so nothing a page or frame
// script does holds up the shell's event loop for longer than one pass over
// at most that text.

#include <string_view>

namespace pluv::platform {

// The module's file in the folder of web process modules.
inline constexpr std::string_view kPageChannelModule = "pluv-sass-page-channel.so";

// The page's global that holds the native function until the start-up
// script takes it away, before any script of the page runs. It is called
// as post(text, done): `done` gets the answer's text, or null when the
// shell sent none.
inline constexpr const char* kPostFunction = "__pluvShellPost";

// The message a call travels in, its text a byte string, and its answer
// (the same name, the answer's text).
inline constexpr const char* kCallMessage = "pluv:call";

}  // namespace pluv::platform

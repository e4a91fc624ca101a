#pragma once
// The server the embedded UI talks to, as the web view must know it, read
// from the address the UI was built with.

#include <string>
#include <string_view>

namespace pluv::app {

// The web view's pattern for the server the embedded UI talks to, given the
// server address the UI was built with: "https://host/*" for an http(s)
// address with a host (the port plays no part in such a pattern). Empty for
// an empty address (the page's own origin) and for anything else.
std::string server_cors_pattern(std::string_view base_url);

}  // namespace pluv::app

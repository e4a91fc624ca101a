#pragma once
// Which URLs belong to the application's own origin.

#include <string>
#include <string_view>

namespace pluv::app {

// True for the origin itself and for any URL below it.
bool is_app_url(std::string_view url, std::string_view origin);

// Whether the web view may navigate a frame to `url`: the app's own pages,
// blank and srcdoc documents (which inherit the app's origin) and blobs the
// page made itself. Everything else stays outside the web view.
bool navigation_allowed(std::string_view url, std::string_view origin);

// The web view's pattern for the server the embedded UI talks to, given the
// server address the UI was built with: "https://host/*" for an http(s)
// address with a host (the port plays no part in such a pattern). Empty for
// an empty address (the page's own origin) and for anything else.
std::string server_cors_pattern(std::string_view base_url);

}  // namespace pluv::app

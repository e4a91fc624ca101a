#pragma once
// Which URLs belong to the application's own origin.

#include <string_view>

namespace pluv::app {

// True for the origin itself and for any URL below it: the app's own pages,
// the only documents the top frame may show.
bool is_app_url(std::string_view url, std::string_view origin);

// Whether the web view may navigate a frame to `url`: the app's own pages,
// blank and srcdoc documents (which inherit the app's origin) and blobs the
// page made itself. Everything else stays outside the web view. Of these,
// the top frame takes only the app's pages (is_app_url).
bool navigation_allowed(std::string_view url, std::string_view origin);

}  // namespace pluv::app

#pragma once
// The server the embedded UI talks to, as the web view must know it, read
// from the address the UI was built with (its VITE_API_BASE_URL; the UI
// drops trailing "/" and appends "/api").

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pluv::app {

struct ServerAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  std::string path;    // in front of "/api", without trailing "/"; "" for the root
};

// The parts of an http(s) address that names one host plainly (no user
// name, no "*", no query or fragment, a path of plain segments). The error
// says why the address names no such server; an empty address, the page's
// own origin, is one of them.
Result<ServerAddress, std::string> parse_server_address(std::string_view base_url);

// The web view's pattern for the UI's HTTP API on the server `s`:
// "https://host/base/api/*". Such patterns carry no port, so every port of
// that host is covered.
std::string cors_pattern(const ServerAddress& s);

}  // namespace pluv::app

#pragma once
// The parts of an absolute hierarchical URL, as the UI's server address is
// read: the scheme, the host and the path.

#include <optional>
#include <string>
#include <string_view>

namespace pluv::app {

struct UrlParts {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower case, an IPv6 address with its brackets; none when its "]" is missing
  bool has_user_info = false;       // a "user@" in front of the host (the host is what follows the last "@")
  std::string path;                 // up to the query or the fragment; empty for none
  bool has_query_or_fragment = false;
};

// None when `url` has no "://".
std::optional<UrlParts> split_url(std::string_view url);

// A byte that a URL carries as it is anywhere: a letter, a digit or one of
// "-._~".
bool is_unreserved(unsigned char c);

}  // namespace pluv::app

/*
 * Splits an absolute URL into a lower-cased scheme and host, a path and two flags. It cuts string
 * views at "://", then at the first of "/?#" for the authority, then at "?#" for the path, and
 * copies out only the scheme, host and path text.
 */
#include "app/web/url_parts.hpp"

#include <algorithm>
#include <cctype>

namespace pluv::app {

namespace {

// The unsigned char parameter keeps bytes above 0x7F from reaching tolower as negative values;
// only ASCII letters change.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // The last "@" counts, so in "a@b@host:8080" the authority left for the host is "host:8080".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_user_info = true;
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) {
    if (auto close = authority.find(']'); close != std::string_view::npos)
      parts.host = lower(authority.substr(0, close + 1));
  } else {
    // Without a ":" the find gives npos and substr keeps the whole authority, so "Example.COM"
    // becomes "example.com".
    parts.host = lower(authority.substr(0, authority.find(':')));
  }
  // When "/?#" never occurs the URL has no path and no query, so both stay empty and false.
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  std::size_t path_end = path.find_first_of("?#");
  parts.has_query_or_fragment = path_end != std::string_view::npos;
  parts.path = std::string(path.substr(0, path_end));
  return parts;
}

bool is_unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace pluv::app

#include "app/web/server_address.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/web/url_parts.hpp"

namespace pluv::app {

namespace {

bool plain_name(std::string_view name, bool v6) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [v6](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || (v6 && c == ':');
  });
}

// Segments of letters, digits and "-._~", none of them "." or "..": what
// the web view's URL parser leaves as it is, so the requests' paths begin
// with it exactly.
bool plain_path(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    // Every segment follows a "/".
    if (path[start] != '/') return false;
    std::size_t end = path.find('/', start + 1);
    std::string_view segment = path.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    if (segment == "." || segment == "..") return false;
    if (!std::all_of(segment.begin(), segment.end(), [](unsigned char c) { return is_unreserved(c); })) return false;
    start = end == std::string_view::npos ? path.size() : end;
  }
  return true;
}

}  // namespace

Result<ServerAddress, std::string> parse_server_address(std::string_view base_url) {
  auto parts = split_url(base_url);
  if (!parts) return Err{std::string("not an absolute address")};
  UrlParts& url = *parts;
  if (url.scheme != "http" && url.scheme != "https") return Err{std::string("not an http(s) address")};
  // A user name in the address would make the pattern name another host:
  // in "https://127.0.0.1:8443@evil.example/" the host is evil.example.
  if (url.has_user_info) return Err{std::string("the address holds a user name")};
  if (!url.host) return Err{std::string("an unclosed IPv6 address")};
  std::string_view host = *url.host;
  // One host, named plainly: a "*" would make the pattern cover others too.
  bool v6 = host.starts_with('[');
  if (!plain_name(v6 ? host.substr(1, host.size() - 2) : host, v6)) return Err{std::string("no plain host name")};

  // The UI would put "/api" into the query or the fragment.
  if (url.has_query_or_fragment) return Err{std::string("the address has a query or a fragment")};
  std::string_view path = url.path;
  while (path.ends_with('/')) path.remove_suffix(1);
  if (!plain_path(path)) return Err{std::string("the path is not made of plain segments")};
  return ServerAddress{std::move(url.scheme), std::move(*url.host), std::string(path)};
}

std::string cors_pattern(const ServerAddress& s) { return s.scheme + "://" + s.host + s.path + "/api/*"; }

}  // namespace pluv::app

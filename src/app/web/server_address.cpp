#include "app/web/server_address.hpp"

#include <algorithm>
#include <cctype>

namespace pluv::app {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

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
    for (unsigned char c : segment)
      if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')) return false;
    start = end == std::string_view::npos ? path.size() : end;
  }
  return true;
}

}  // namespace

Result<ServerAddress, std::string> parse_server_address(std::string_view base_url) {
  auto colon = base_url.find("://");
  if (colon == std::string_view::npos) return Err{std::string("not an absolute address")};
  ServerAddress server{lower(base_url.substr(0, colon)), {}, {}};
  if (server.scheme != "http" && server.scheme != "https") return Err{std::string("not an http(s) address")};
  std::string_view rest = base_url.substr(colon + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // A user name in the address would make the pattern name another host:
  // in "https://127.0.0.1:8443@evil.example/" the host is evil.example.
  if (authority.find('@') != std::string_view::npos) return Err{std::string("the address holds a user name")};
  std::string_view host = authority;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return Err{std::string("an unclosed IPv6 address")};
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  // One host, named plainly: a "*" would make the pattern cover others too.
  bool v6 = host.starts_with('[');
  if (!plain_name(v6 ? host.substr(1, host.size() - 2) : host, v6)) return Err{std::string("no plain host name")};
  server.host = lower(host);

  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  // The UI would put "/api" into the query or the fragment.
  if (path.find_first_of("?#") != std::string_view::npos)
    return Err{std::string("the address has a query or a fragment")};
  while (path.ends_with('/')) path.remove_suffix(1);
  if (!plain_path(path)) return Err{std::string("the path is not made of plain segments")};
  server.path = std::string(path);
  return server;
}

std::string server_cors_pattern(std::string_view base_url) {
  auto server = parse_server_address(base_url);
  if (!server) return {};
  const ServerAddress& s = server.value();
  return s.scheme + "://" + s.host + s.path + "/api/*";
}

}  // namespace pluv::app

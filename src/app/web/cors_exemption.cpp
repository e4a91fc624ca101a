#include "app/web/cors_exemption.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace pluv::app {

namespace {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address with its brackets
  std::string_view path;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The parts of an absolute hierarchical URL; none for anything else.
Result<UrlParts, std::string> split_url(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return Err{std::string("not a hierarchical URL")};
  UrlParts parts{lower(url.substr(0, colon)), {}, {}};
  std::string_view rest = url.substr(colon + 3);
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // The host follows a user name, should the URL hold one.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Err{std::string("an unclosed IPv6 address")};
    parts.host = lower(authority.substr(0, close + 1));
  } else {
    parts.host = lower(authority.substr(0, authority.find(':')));
  }
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  parts.path = path.substr(0, path.find_first_of("?#"));
  return parts;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool plain_byte(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// One segment below "/api/" that a server cannot read as another place:
// plain bytes and escapes of anything but a separator, a dot or an escape.
bool plain_segment(std::string_view segment) {
  if (segment == "." || segment == "..") return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    auto c = static_cast<unsigned char>(segment[i]);
    if (plain_byte(c)) continue;
    if (c != '%' || i + 2 >= segment.size()) return false;
    int high = hex_value(segment[i + 1]);
    int low = hex_value(segment[i + 2]);
    if (high < 0 || low < 0) return false;
    const int byte = high * 16 + low;
    if (byte == '/' || byte == '\\' || byte == '.' || byte == '%') return false;
    i += 2;
  }
  return true;
}

}  // namespace

Result<CorsExemption, std::string> CorsExemption::for_server(std::string_view base_url) {
  auto server = parse_server_address(base_url);
  if (!server) return Err{std::move(server).error()};
  ServerAddress s = std::move(server).value();
  std::string prefix = s.path + "/api/";
  return CorsExemption(std::move(s), server_cors_pattern(base_url), std::move(prefix));
}

std::optional<std::string_view> CorsExemption::covered_path(std::string_view url) const {
  auto parts = split_url(url);
  if (!parts) return std::nullopt;
  const UrlParts& p = parts.value();
  if (p.scheme != server_.scheme || p.host != server_.host || !p.path.starts_with(prefix_)) return std::nullopt;
  return p.path.substr(prefix_.size());
}

bool CorsExemption::covers(std::string_view url) const { return covered_path(url).has_value(); }

bool CorsExemption::admits(std::string_view url) const {
  auto covered = covered_path(url);
  if (!covered) return false;
  std::string_view below = *covered;
  std::size_t start = 0;
  while (true) {
    std::size_t end = below.find('/', start);
    if (!plain_segment(below.substr(start, end == std::string_view::npos ? end : end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool CorsExemption::refuses(std::string_view url, std::string_view redirected_from) const {
  if (admits(url)) return false;
  return covers(url) || (!redirected_from.empty() && covers(redirected_from));
}

}  // namespace pluv::app

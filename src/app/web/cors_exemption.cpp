#include "app/web/cors_exemption.hpp"

#include <utility>

#include "app/web/url_parts.hpp"
#include "base/hex.hpp"

namespace pluv::app {

namespace {

// One segment below "/api/" that a server cannot read as another place:
// plain bytes and escapes of anything but a separator, a dot or an escape.
bool plain_segment(std::string_view segment) {
  if (segment == "." || segment == "..") return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    auto c = static_cast<unsigned char>(segment[i]);
    if (is_unreserved(c)) continue;
    if (c != '%' || i + 2 >= segment.size()) return false;
    int high = text::hex_digit_value(segment[i + 1]);
    int low = text::hex_digit_value(segment[i + 2]);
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
  std::string pattern = cors_pattern(s);
  std::string prefix = s.path + "/api/";
  return CorsExemption(std::move(s), std::move(pattern), std::move(prefix));
}

std::optional<std::string> CorsExemption::covered_path(std::string_view url) const {
  auto parts = split_url(url);
  if (!parts) return std::nullopt;
  UrlParts& p = *parts;
  if (p.scheme != server_.scheme || p.host != server_.host || !p.path.starts_with(prefix_)) return std::nullopt;
  return std::move(p.path).substr(prefix_.size());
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

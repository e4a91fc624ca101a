#include "app/web/server_address.hpp"

#include <algorithm>
#include <cctype>

namespace pluv::app {

std::string server_cors_pattern(std::string_view base_url) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  auto colon = base_url.find("://");
  if (colon == std::string_view::npos) return {};
  std::string scheme = lower(base_url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = base_url.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user name in the address would make the pattern name another host.
  if (authority.find('@') != std::string_view::npos) return {};
  std::string_view host = authority;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return {};
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty() || host == "[]") return {};
  // One host, named plainly: a "*" would make the pattern cover others too.
  bool v6 = host.starts_with('[');
  std::string_view name = v6 ? host.substr(1, host.size() - 2) : host;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '.' || c == '-' || (v6 && c == ':'))) return {};
  return scheme + "://" + lower(host) + "/*";
}

}  // namespace pluv::app

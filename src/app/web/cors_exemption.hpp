#pragma once
// The UI's API calls that the web view lets go without CORS checks, and the
// requests that exemption must not reach. WebKit matches its pattern on the
// path as the URL writes it ("/api/..%2fsecret" matches "/api/*", and a
// server may read it as "/secret"), and a request keeps the exemption it
// started with through every redirect, wherever the redirect leads. So a
// request the pattern covers is sent only when its path plainly stays
// below "/api/", and a redirect out of the covered requests is not
// followed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/web/server_address.hpp"
#include "base/result.hpp"

namespace pluv::app {

class CorsExemption {
 public:
  // The exemption of the server at `base_url` (the address the UI was built
  // with). Fails when the address names no such server (see
  // parse_server_address).
  static Result<CorsExemption, std::string> for_server(std::string_view base_url);

  // The web view's pattern, "https://host/base/api/*".
  const std::string& pattern() const { return pattern_; }

  // Whether the pattern takes `url` in, as WebKit reads it: the server's
  // scheme and host, any port, a path beginning with "<base>/api/". `url`
  // is written as WebKit writes a request's URL (scheme and host in lower
  // case, dot segments resolved).
  bool covers(std::string_view url) const;

  // Whether `url` is plainly one of the server's API calls: covered, and
  // below "<base>/api/" only segments of letters, digits, "-._~" and escapes
  // of other bytes than "/", "\", "." and "%" (no "." or ".." segments), so
  // that no server reads the path as leaving "/api/".
  bool admits(std::string_view url) const;

  // Whether a request for `url` must not be sent: the pattern covers it but
  // does not admit it, or it is a redirect from a covered URL
  // (`redirected_from`, empty for a first request) to one it does not admit,
  // which would carry the exemption along.
  bool refuses(std::string_view url, std::string_view redirected_from) const;

 private:
  // The path of `url` below "<base>/api/", when the pattern covers it.
  std::optional<std::string> covered_path(std::string_view url) const;

  CorsExemption(ServerAddress server, std::string pattern, std::string prefix)
      : server_(std::move(server)), pattern_(std::move(pattern)), prefix_(std::move(prefix)) {}

  ServerAddress server_;
  std::string pattern_;
  std::string prefix_;  // "<base>/api/"
};

}  // namespace pluv::app

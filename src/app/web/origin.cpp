#include "app/web/origin.hpp"

namespace pluv::app {

bool is_app_url(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  // "pluv://app.localhost.example/" or "pluv://app.localhost:8080/" are other origins.
  return next == '/' || next == '?' || next == '#';
}

bool navigation_allowed(std::string_view url, std::string_view origin) {
  if (is_app_url(url, origin)) return true;
  if (url == "about:blank" || url == "about:srcdoc") return true;
  constexpr std::string_view blob = "blob:";
  return url.starts_with(blob) && is_app_url(url.substr(blob.size()), origin) &&
         url.size() > blob.size() + origin.size();
}

}  // namespace pluv::app

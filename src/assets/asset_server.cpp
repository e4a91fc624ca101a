/*
 * Answers app URLs from the embedded asset table. serve reduces a URL to its app path, and
 * get_asset turns that into a lookup path and tries up to four table keys in order. It
 * decompresses the first record that decodes, repairs invalid UTF-8 in HTML pages, and picks a
 * content type from the bytes and the requested path. The constructor indexes records by their
 * names, keeping views and pointers into the table, so the table must outlive the server.
 * shows_start_page walks the same key order without decompressing.
 */
#include "assets/asset_server.hpp"

#include <array>

#include "app/web/origin.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"
#include "base/text.hpp"

namespace pluv::assets {

std::string_view Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

std::string lookup_path(std::string_view request_path) {
  // Only one trailing "/" goes: "/app/" becomes "app", and "/" alone becomes "" and so
  // "index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = text::utf8_lossy(text::percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t i = 0;
  // The "<=" runs one pass past the last separator so the final segment is taken; "a//./b\\c"
  // gives the segments "a", "", ".", "b", "c" and the key "/a/b/c".
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && path[j] != '/' && path[j] != '\\') ++j;
    std::string_view segment = path.substr(i, j - i);
    if (!segment.empty() && segment != ".") {
      key.push_back('/');
      key.append(segment);
    }
    i = j + 1;
  }
  return key.empty() ? "/" : key;
}

AssetServer::AssetServer(std::span<const EmbeddedAsset> table, std::string origin) : origin_(std::move(origin)) {
  // The map holds views and pointers into `table`; a repeated name keeps its first record, since
  // emplace does not replace.
  for (const auto& asset : table) by_name_.emplace(asset.name, &asset);
}

namespace {

constexpr const char* kStartPageKey = "/index.html";

// The table keys that may answer a lookup path, the first present one wins.
std::array<std::string, 4> candidate_keys(const std::string& path) {
  // For the lookup path "app" the order is "/app", "/app.html", "/app/index.html", then
  // "/index.html".
  return {asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"), kStartPageKey};
}

// The path of an app URL, query and fragment dropped; "" for any other URL.
std::string_view app_path(std::string_view url, std::string_view origin) {
  url = url.substr(0, url.find_first_of("?#"));
  return app::is_app_url(url, origin) ? url.substr(origin.size()) : std::string_view();
}

}  // namespace

bool AssetServer::shows_start_page(std::string_view url) const {
  if (!app::is_app_url(url, origin_)) return false;
  // The first present key decides, so "/settings" with no record of its own and no
  // "/settings.html" or "/settings/index.html" reaches the start page and gives true.
  for (const auto& key : candidate_keys(lookup_path(app_path(url, origin_))))
    if (by_name_.contains(key)) return key == kStartPageKey;
  return false;
}

Result<Asset, std::string> AssetServer::get_asset(std::string_view request_path) const {
  std::string path = lookup_path(request_path);
  for (const auto& key : candidate_keys(path)) {
    auto it = by_name_.find(key);
    if (it == by_name_.end()) continue;
    auto decoded = brotli_decompress(it->second->data, it->second->decoded_size);
    // A record that fails to decompress is passed over, so a later candidate, at last the start
    // page, answers instead.
    if (!decoded.ok()) continue;
    Asset asset{key, std::move(decoded).value(), {}};
    if (key.ends_with(".html")) {
      // Pages are text: served as UTF-8, with bad sequences replaced.
      if (!text::is_valid_utf8({reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()})) {
        std::string fixed = text::utf8_lossy(asset.bytes);
        asset.bytes.assign(fixed.begin(), fixed.end());
      }
    }
    // The type follows what was asked for, not which record answered.
    asset.content_type = content_type_of(asset.bytes, path);
    return asset;
  }
  return Err{"asset not found: " + path};
}

Response AssetServer::serve(std::string_view url) const {
  Response response;
  // A URL outside the app gives an empty path, which lookup_path turns into "index.html".
  auto asset = get_asset(app_path(url, origin_));
  if (asset.ok()) {
    response.status = 200;
    response.asset_key = asset.value().key;
    response.headers = {{"Content-Type", asset.value().content_type}, {"Access-Control-Allow-Origin", origin_}};
    response.body = std::move(asset.value().bytes);
  } else {
    // Only reached when not even "/index.html" is present and decodable.
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", origin_}};
    const std::string& message = asset.error();
    response.body.assign(message.begin(), message.end());
  }
  return response;
}

}  // namespace pluv::assets

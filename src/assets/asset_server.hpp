#pragma once
// Answers the web view's requests to the app's origin from the embedded
// asset table. Every path that names no asset gets "/index.html", so the
// UI's history-mode routes work on reload and at start. Each request
// decompresses its file anew; nothing is cached.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"
#include "base/result.hpp"

namespace pluv::assets {

struct Asset {
  std::string key;  // the table record that was served
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type, Access-Control-Allow-Origin
  std::vector<std::uint8_t> body;
  std::string asset_key;  // empty on failure; for diagnostics of the test build

  std::string_view header(std::string_view name) const;
};

// The lookup path of a request path: one trailing "/" removed, percent-
// decoded (invalid UTF-8 replaced), "" -> "index.html", leading "/" removed.
std::string lookup_path(std::string_view request_path);

// The table key of a path: a leading "/", "\" read as "/", empty and "."
// segments dropped, ".." kept as it is, no trailing "/" (except "/" alone).
std::string asset_key(std::string_view path);

class AssetServer {
 public:
  AssetServer(std::span<const EmbeddedAsset> table, std::string origin);

  // The asset for a request path: the path's key, then with ".html", then
  // with "/index.html", then "/index.html" itself; a record whose data does
  // not decompress counts as absent.
  Result<Asset, std::string> get_asset(std::string_view request_path) const;

  // Whether `url` shows the start page: the origin's root and the UI's
  // routes, which every path that names no asset of its own falls back
  // to. Of the app's URLs only these are pages; the rest are its assets.
  bool shows_start_page(std::string_view url) const;

  // A whole request URL (query and fragment ignored). Never fails: a failure
  // becomes status 500 with the error text as plain text.
  Response serve(std::string_view url) const;

  std::size_t size() const { return by_name_.size(); }

 private:
  std::unordered_map<std::string_view, const EmbeddedAsset*> by_name_;
  std::string origin_;
};

}  // namespace pluv::assets

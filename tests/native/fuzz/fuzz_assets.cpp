// libFuzzer target: request paths through the asset server, and arbitrary
// bytes through content recognition, the Brotli decoder, the UTF-8 repair
// and the JSON writer. Checks the rules that must hold for every input.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asset_fixture.hpp"
#include "assets/asset_server.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"
#include "base/text.hpp"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

const pluv::assets::AssetServer& server() {
  static auto* fixture = new pluv::testing::AssetFixture(pluv::testing::ui_files());
  static auto* s = new pluv::assets::AssetServer(fixture->table(), "pluv://app.localhost");
  return *s;
}

void check_key(std::string_view path) {
  std::string key = pluv::assets::asset_key(path);
  require(!key.empty() && key.front() == '/');
  require(key == "/" || key.back() != '/');
  require(key.find("//") == std::string::npos);
  require(key.find("/./") == std::string::npos && !key.ends_with("/."));
  require(key.find('\\') == std::string::npos);
  require(pluv::assets::asset_key(key) == key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::span<const std::uint8_t> bytes(data, size);

  // Path resolution: every request is answered, with "/index.html" as the
  // last resort, and always with the app's origin in the CORS header.
  for (const std::string& url : {"pluv://app.localhost" + std::string(input), std::string(input)}) {
    auto response = server().serve(url);
    require(response.status == 200);
    require(!response.asset_key.empty() && response.asset_key.front() == '/');
    require(!response.header("Content-Type").empty());
    require(response.header("Access-Control-Allow-Origin") == "pluv://app.localhost");
  }
  std::string lookup = pluv::assets::lookup_path(input);
  require(pluv::text::is_valid_utf8(lookup));
  check_key(input);
  check_key(lookup);

  // Content recognition and the endings table.
  (void)pluv::assets::sniff_content_type(bytes);
  require(!pluv::assets::content_type_of(bytes, input).empty());
  require(!pluv::assets::content_type_for_path(input).empty());

  // Decoding never yields a partial answer without an error.
  auto decoded = pluv::assets::brotli_decompress(bytes);
  if (decoded.ok()) require(decoded.value().size() < (std::size_t{1} << 28));

  // UTF-8 repair: valid output, unchanged when the input was valid.
  std::string fixed = pluv::text::utf8_lossy(input);
  require(pluv::text::is_valid_utf8(fixed));
  if (pluv::text::is_valid_utf8(input)) require(fixed == input);
  require(pluv::text::utf8_lossy(fixed) == fixed);
  // The JSON writer repairs texts in the same way, so none needs repairing
  // before it is written.
  require(pluv::text::json_text(std::string(input)) == pluv::text::json_text(fixed));
  return 0;
}

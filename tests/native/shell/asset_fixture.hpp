/*
 * Builds, at test time, a table of named records whose bytes are Brotli-compressed in memory, for
 * the shell's asset tests. A fixture takes a list of files and compresses each one, or stores
 * bytes that cannot decode for files flagged corrupt. It keeps the names, bytes and uncompressed
 * sizes in its own vectors and hands out records over them as a span, so it must stay alive and in
 * place while that span is used. The constant texts and ui_files supply the records that the
 * serving tests look up.
 */
#pragma once
// A small asset table built at test time, shaped like the UI's real one.

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"

namespace pluv::testing {

// Compresses at quality 11 with the default window. size goes in as the buffer's capacity, which
// is the library's bound plus 16 spare bytes, and comes back as the encoded length, to which the
// vector is then cut.
inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Owns the names and compressed bytes the table's records point into.
class AssetFixture {
 public:
  struct File {
    std::string name;
    std::string content;
    bool corrupt = false;  // store bytes that do not decompress
  };

  // Every name, byte vector and size is pushed before any record is made. Later push_backs may
  // reallocate the vectors and move their contents, which would leave records made earlier
  // pointing at freed storage. sizes_ keeps the uncompressed length, even for a corrupt record.
  explicit AssetFixture(std::vector<File> files) {
    for (auto& f : files) {
      names_.push_back(f.name);
      data_.push_back(f.corrupt ? std::vector<std::uint8_t>{0x1b, 0xff, 0xff, 0x00, 0x42} : brotli(f.content));
      sizes_.push_back(f.content.size());
    }
    for (std::size_t i = 0; i < names_.size(); ++i) table_.push_back({names_[i], data_[i], sizes_[i]});
  }
  // The records point into this object's own vectors, so copying is deleted. As a result no
  // implicit move exists either, and the fixture stays where it was built.
  AssetFixture(const AssetFixture&) = delete;

  std::span<const assets::EmbeddedAsset> table() const { return table_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::uint8_t>> data_;
  std::vector<std::size_t> sizes_;
  std::vector<assets::EmbeddedAsset> table_;
};

inline const std::string kIndexHtml =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>Brenvik计费系统</title>"
    "<script type=\"module\" src=\"/assets/index-DRYxSKyH.js\"></script></head><body><div "
    "id=\"app\"></div></body></html>\n";
inline const std::string kScript = "const e=\"<div>\";export{e as default};\n";
inline const std::string kStyle = ":root{--bg:#101418}body{margin:0}\n";
inline const std::string kWasm = std::string("\0asm\x01\0\0\0", 8) + std::string(64, '\x07');
inline const std::string kServiceWorker = "self.addEventListener('fetch',()=>{});\n";

// The UI's five files plus records that exercise the fallbacks.
inline std::vector<AssetFixture::File> ui_files() {
  return {
      {"/assets/index-Btx2jzPr.css", kStyle},
      {"/assets/index-DRYxSKyH.js", kScript},
      {"/index.html", kIndexHtml},
      {"/assets/sql-wasm-UFUCzYNW.wasm", kWasm},
      {"/sw.js", kServiceWorker},
      {"/about.html", "<p>about</p>"},
      {"/docs/index.html", "<h1>docs</h1>"},
      {"/broken.js", "", true},
      {"/logo.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/feed.xml", "<?xml version=\"1.0\"?><feed/>"},
      {"/data.json", "{\"a\":1}"},
      {"/notes.txt", "\xEF\xBB\xBFplain notes"},
      {"/bad.html", "<p>caf\xE9 \xFF</p>"},
      {"/中文.txt", "zh"},
  };
}

}  // namespace pluv::testing

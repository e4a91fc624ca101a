/*
 * Chooses a MIME type for an asset's bytes and path. sniff_content_type tries fixed checks in
 * order: RIFF kinds, the signature table, an ISO media "ftyp" box, AIFF, the HTML patterns, an XML
 * declaration and byte-order marks; the first hit wins. content_type_for_path matches the text
 * after the last dot against the endings table. content_type_of lets sniffing win except for
 * ".svg" paths and "text/plain" results.
 */
#include "assets/content_type.hpp"

#include <array>
#include <utility>

namespace pluv::assets {

namespace {

using Bytes = std::span<const std::uint8_t>;

// False when the data holds fewer than at + sig.size() bytes, so callers can probe any offset
// without a length check of their own.
bool starts_with(Bytes b, std::string_view sig, std::size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (b[at + i] != static_cast<std::uint8_t>(sig[i])) return false;
  return true;
}

// Tab, line feed, form feed, carriage return and space: the white space the HTML patterns may
// follow.
bool is_html_space(std::uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// Where the data starts after its leading white space.
std::size_t after_html_space(Bytes b) {
  std::size_t i = 0;
  while (i < b.size() && is_html_space(b[i])) ++i;
  return i;
}

// Changes only a to z, which is enough since every tag pattern is upper-case ASCII.
std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c; }

// The WHATWG patterns that identify HTML, after leading white space, in any
// letter case, followed by a blank or ">" (or the end of the data).
constexpr std::array<std::string_view, 17> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};

bool looks_like_html(Bytes b) {
  // The index is at most b.size(), so the subtraction below cannot wrap; a tag longer than what
  // remains is skipped.
  const std::size_t i = after_html_space(b);
  for (std::string_view tag : kHtmlTags) {
    if (b.size() - i < tag.size()) continue;
    bool match = true;
    // Case is ignored on the data side only: "<html" and "<Html" both match "<HTML".
    for (std::size_t k = 0; k < tag.size() && match; ++k) match = upper(b[i + k]) == static_cast<std::uint8_t>(tag[k]);
    if (!match) continue;
    std::size_t end = i + tag.size();
    // The byte after the tag must end it, so "<b>" or "<b " matches "<B" while "<bold" does not;
    // data that ends right after the tag also counts.
    if (end == b.size() || b[end] == ' ' || b[end] == '>') return true;
  }
  return false;
}

// Unlike the HTML tags, "<?xml" must match in lower case.
bool looks_like_xml(Bytes b) { return starts_with(b, "<?xml", after_html_space(b)); }

// Callers check the length first; the four bytes at `at` are read as one big-endian number.
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// An ISO base media file ("ftyp" box) whose major or compatible brand is mp4.
bool looks_like_mp4(Bytes b) {
  // Twelve bytes hold the box size, "ftyp" and the major brand.
  if (b.size() < 12) return false;
  std::uint32_t box = be32(b, 0);
  // The box must be at least 12 bytes, a multiple of 4 and no longer than the data; a size of 24
  // in 30 bytes of data passes.
  if (box > b.size() || box % 4 != 0 || box < 12) return false;
  if (!starts_with(b, "ftyp", 4)) return false;
  if (starts_with(b, "mp4", 8)) return true;
  // Compatible brands begin at 16, after the 4-byte minor version at 12; for a box of 24 the
  // brands at 16 and 20 are read.
  for (std::size_t at = 16; at + 3 <= box; at += 4)
    if (starts_with(b, "mp4", at)) return true;
  return false;
}

// A leading byte sequence and the type it implies.
struct Signature {
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Formats recognised by their first bytes. "\0" needs the literal suffix so
// the embedded NULs are kept.
constexpr std::array kSignatures = {
    Signature{"\0asm"sv, "application/wasm"},
    Signature{"\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"GIF87a"sv, "image/gif"},
    Signature{"GIF89a"sv, "image/gif"},
    Signature{"BM"sv, "image/bmp"},
    Signature{"\0\0\1\0"sv, "image/x-icon"},
    Signature{"\0\0\2\0"sv, "image/x-icon"},
    Signature{"%PDF-"sv, "application/pdf"},
    Signature{"%!PS-Adobe-"sv, "application/postscript"},
    Signature{"\x1F\x8B\x08"sv, "application/x-gzip"},
    Signature{"PK\x03\x04"sv, "application/zip"},
    Signature{"Rar \x1A\x07\0"sv, "application/x-rar-compressed"},
    Signature{"wOFF"sv, "font/woff"},
    Signature{"wOF2"sv, "font/woff2"},
    Signature{"OTTO"sv, "font/otf"},
    Signature{"ttcf"sv, "font/collection"},
    Signature{"\0\1\0\0"sv, "font/ttf"},
    Signature{"OggS\0"sv, "application/ogg"},
    Signature{"ID3"sv, "audio/mpeg"},
    Signature{"MThd\0\0\0\x06"sv, "audio/midi"},
    Signature{"\x1A\x45\xDF\xA3"sv, "video/webm"},
};

// RIFF containers tell their kind at byte 8.
constexpr std::array kRiffKinds = {
    std::pair{"WEBP"sv, "image/webp"sv},
    std::pair{"WAVE"sv, "audio/wave"sv},
    std::pair{"AVI "sv, "video/avi"sv},
};

// Endings are compared whole and with case, so "app.min.css" matches "css" but "STYLE.CSS" does
// not.
constexpr auto kEndings = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
});

}  // namespace

std::optional<std::string_view> sniff_content_type(Bytes b) {
  // RIFF needs 12 bytes so the kind at byte 8 exists; a RIFF of another kind goes on to the checks
  // below.
  if (starts_with(b, "RIFF") && b.size() >= 12) {
    for (const auto& [kind, type] : kRiffKinds)
      if (starts_with(b, kind, 8)) return type;
  }
  // Table order decides where prefixes overlap, since the first match returns.
  for (const auto& s : kSignatures)
    if (starts_with(b, s.bytes)) return s.type;
  if (looks_like_mp4(b)) return "video/mp4";
  if (starts_with(b, "FORM") && starts_with(b, "AIFF", 8)) return "audio/aiff";
  // HTML comes after every binary check, so a file whose first bytes match a signature is never
  // taken for a page.
  if (looks_like_html(b)) return "text/html";
  if (looks_like_xml(b)) return "text/xml";
  // Byte-order marks say "text", nothing more.
  if (starts_with(b, "\xEF\xBB\xBF") || starts_with(b, "\xFE\xFF") || starts_with(b, "\xFF\xFE")) return "text/plain";
  return std::nullopt;
}

std::string_view content_type_for_path(std::string_view path) {
  auto dot = path.rfind('.');
  // "assets/app.js" gives "js" and so "text/javascript"; "settings" has no dot and is compared
  // whole; a dot in a directory, as in "v1.2/readme", gives "2/readme".
  std::string_view ending = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [end, type] : kEndings)
    if (end == ending) return type;
  // Every unmatched ending, the empty one included, is served as HTML.
  return "text/html";
}

std::string_view content_type_of(Bytes bytes, std::string_view lookup_path) {
  // SVG paths skip sniffing: an SVG file that starts with an XML declaration would sniff as
  // "text/xml" and never reach "image/svg+xml".
  if (!lookup_path.ends_with(".svg")) {
    // "text/plain" from sniffing only means a byte-order mark was seen, so the path's ending
    // decides instead.
    if (auto type = sniff_content_type(bytes); type && *type != "text/plain") return *type;
  }
  return content_type_for_path(lookup_path);
}

}  // namespace pluv::assets

// How the shell answers the web view's requests: lookup order, keys,
// fallbacks, content types and the answer's status and headers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixture.hpp"
#include "assets/asset_server.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"

namespace {

using pluv::assets::AssetServer;
using pluv::testing::AssetFixture;

// The origin the server is built with. Every answer here carries it as
// Access-Control-Allow-Origin, and a request on any other host or scheme falls through to the
// start page.
constexpr const char* kOrigin = "pluv://app.localhost";

// Copies the characters of s into a byte vector, the form that the sniffer and the decompressor
// take.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One row of the serving table: url is what the web view asks for, key is the record whose
// decompressed bytes must come back, and type is the expected Content-Type.
struct ServeCase {
  const char* url;
  const char* key;  // record served
  const char* type;
};

// Every request the page makes, and the edge cases of the lookup.
const ServeCase kServeCases[] = {
    // The page's own requests.
    {"pluv://app.localhost/", "/index.html", "text/html"},
    {"pluv://app.localhost", "/index.html", "text/html"},
    {"pluv://app.localhost/index.html", "/index.html", "text/html"},
    {"pluv://app.localhost/index.html/", "/index.html", "text/html"},
    {"pluv://app.localhost/assets/index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost/assets/index-Btx2jzPr.css", "/assets/index-Btx2jzPr.css", "text/css"},
    {"pluv://app.localhost/assets/sql-wasm-UFUCzYNW.wasm", "/assets/sql-wasm-UFUCzYNW.wasm", "application/wasm"},
    {"pluv://app.localhost/sw.js", "/sw.js", "text/javascript"},
    // History-mode routes.
    {"pluv://app.localhost/overview", "/index.html", "text/html"},
    {"pluv://app.localhost/overview/", "/index.html", "text/html"},
    {"pluv://app.localhost/login", "/index.html", "text/html"},
    {"pluv://app.localhost/overview?tab=1#top", "/index.html", "text/html"},
    {"pluv://app.localhost/login#x?y", "/index.html", "text/html"},
    {"pluv://app.localhost/sw.js?v=3", "/sw.js", "text/javascript"},
    // Missing files: recognised by content unless the path ends with .svg.
    {"pluv://app.localhost/assets/missing-1234.js", "/index.html", "text/html"},
    {"pluv://app.localhost/missing.svg", "/index.html", "image/svg+xml"},
    {"pluv://app.localhost/assets/index-DRYxSKyH.JS", "/index.html", "text/html"},
    {"pluv://app.localhost/Index.html", "/index.html", "text/html"},
    // Key rules: doubled "/", "." segments, "\" and percent escapes.
    {"pluv://app.localhost/assets//index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost//assets/index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost/assets/./index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost/./sw.js", "/sw.js", "text/javascript"},
    {"pluv://app.localhost/assets\\index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost/%61ssets/index-DRYxSKyH.js", "/assets/index-DRYxSKyH.js", "text/javascript"},
    {"pluv://app.localhost/sw%2Ejs", "/sw.js", "text/javascript"},
    {"pluv://app.localhost/%E4%B8%AD%E6%96%87.txt", "/中文.txt", "text/plain"},
    // ".." is not resolved: only the last fallback answers.
    {"pluv://app.localhost/assets/../sw.js", "/index.html", "text/html"},
    {"pluv://app.localhost/assets/%2E%2E/sw.js", "/index.html", "text/html"},
    // ".html" and "/index.html" are tried before the last fallback.
    {"pluv://app.localhost/about", "/about.html", "text/html"},
    {"pluv://app.localhost/docs", "/docs/index.html", "text/html"},
    {"pluv://app.localhost/docs/", "/docs/index.html", "text/html"},
    {"pluv://app.localhost/docs/index", "/docs/index.html", "text/html"},
    // A record that does not decompress counts as absent.
    {"pluv://app.localhost/broken.js", "/index.html", "text/html"},
    // Types of the other records: by content first, then by ending.
    {"pluv://app.localhost/logo.svg", "/logo.svg", "image/svg+xml"},
    {"pluv://app.localhost/feed.xml", "/feed.xml", "text/xml"},
    {"pluv://app.localhost/data.json", "/data.json", "application/json"},
    {"pluv://app.localhost/notes.txt", "/notes.txt", "text/plain"},
    // Another origin or scheme reaches the start page.
    {"https://evil.example/sw.js", "/index.html", "text/html"},
    {"pluv://app.localhost.evil/sw.js", "/index.html", "text/html"},
    {"pluv://other.localhost/sw.js", "/index.html", "text/html"},
    {"", "/index.html", "text/html"},
};

// gtest finds this through the argument's namespace and uses it to name each parameter in failure
// output, by its URL alone.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class ServeRequest : public ::testing::TestWithParam<ServeCase> {
 protected:
  // Runs once for all rows. Both objects are made with new and never deleted, so the fixture that
  // owns the table's bytes outlives the server that reads them through its span. The fixture comes
  // first because the server is handed its table.
  static void SetUpTestSuite() {
    fixture_ = new AssetFixture(pluv::testing::ui_files());
    server_ = new AssetServer(fixture_->table(), kOrigin);
  }
  static AssetFixture* fixture_;
  static AssetServer* server_;
};
AssetFixture* ServeRequest::fixture_ = nullptr;
AssetServer* ServeRequest::server_ = nullptr;

TEST_P(ServeRequest, AnswersTheRightRecordWithItsType) {
  const ServeCase& c = GetParam();
  auto response = server_->serve(c.url);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.asset_key, c.key);
  EXPECT_EQ(response.header("Content-Type"), c.type);
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
  // Exactly two headers are sent: Content-Type and the allow-origin header.
  EXPECT_EQ(response.headers.size(), 2u) << "no other header is added";
  // A second lookup by the expected key returns the decompressed record. asset_key leaves these
  // keys as they are, since each begins with "/". Equal bytes show that serve sent the whole file,
  // not its stored compressed form.
  auto again = server_->get_asset(pluv::assets::asset_key(c.key));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(response.body, again.value().bytes) << "the body is the whole decompressed file";
}

// Makes one test per row of kServeCases, each labelled by PrintTo.
INSTANTIATE_TEST_SUITE_P(Table, ServeRequest, ::testing::ValuesIn(kServeCases));

// Of the app's URLs only those that show the start page are pages the top
// frame may hold; its scripts, images and other files are not.
TEST(ServeRequest, OnlyTheStartPageAndTheRoutesArePages) {
  AssetFixture fixture(pluv::testing::ui_files());
  AssetServer server(fixture.table(), kOrigin);
  // Per this table, the result is true where a request on the app's origin ends at /index.html,
  // either directly or through the last fallback, such as a missing script or an unresolved "..".
  // It is false for records found on their own and for the ".html" and "/index.html" fallbacks. It
  // is also false for /broken.js and for a look-alike host, even though serve answers both with
  // index.html.
  const std::pair<const char*, bool> cases[] = {
      {"pluv://app.localhost/", true},
      {"pluv://app.localhost", true},
      {"pluv://app.localhost/index.html", true},
      {"pluv://app.localhost/overview?tab=1#top", true},
      {"pluv://app.localhost/assets/missing-1234.js", true},
      {"pluv://app.localhost/assets/../sw.js", true},
      {"pluv://app.localhost/sw.js", false},
      {"pluv://app.localhost/sw.js?v=3", false},
      {"pluv://app.localhost/sw%2Ejs", false},
      {"pluv://app.localhost/assets/index-DRYxSKyH.js", false},
      {"pluv://app.localhost/logo.svg", false},
      {"pluv://app.localhost/about", false},
      {"pluv://app.localhost/docs/", false},
      {"pluv://app.localhost/broken.js", false},
      {"pluv://app.localhost.evil/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [url, page] : cases) EXPECT_EQ(server.shows_start_page(url), page) << url;
}

TEST(ServeRequest, PagesWithBadUtf8AreServedWithReplacementCharacters) {
  AssetFixture fixture(pluv::testing::ui_files());
  AssetServer server(fixture.table(), kOrigin);
  // The byte after "caf" starts a sequence that the following space breaks, and the later byte can
  // start none. Each therefore becomes one U+FFFD, and the type still comes out as text/html.
  auto response = server.serve("pluv://app.localhost/bad.html");
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "<p>caf\uFFFD \uFFFD</p>");
  EXPECT_EQ(response.header("Content-Type"), "text/html");
}

TEST(ServeRequest, EachRequestDecompressesAnew) {
  AssetFixture fixture(pluv::testing::ui_files());
  AssetServer server(fixture.table(), kOrigin);
  auto a = server.serve("pluv://app.localhost/");
  auto b = server.serve("pluv://app.localhost/");
  EXPECT_EQ(std::string(a.body.begin(), a.body.end()), pluv::testing::kIndexHtml);
  EXPECT_EQ(a.body, b.body);
  // Different buffer addresses show that each request decompresses into a fresh body and that
  // nothing is shared between answers.
  EXPECT_NE(a.body.data(), b.body.data());
}

TEST(ServeRequest, WithoutIndexHtmlAnswers500AsPlainText) {
  // The only index.html record does not decompress, and serve treats that as absent. No fallback
  // then has anything to send.
  AssetFixture fixture({{"/sw.js", "x"}, {"/index.html", "", true}});
  AssetServer server(fixture.table(), kOrigin);
  // Nothing matches "/overview/", so the answer is a 500 whose plain-text body names the lookup
  // path "overview", after one leading and one trailing "/" are trimmed. No record key is set, but
  // the allow-origin header is still present.
  auto response = server.serve("pluv://app.localhost/overview/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.header("Content-Type"), "text/plain");
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "asset not found: overview");
  EXPECT_TRUE(response.asset_key.empty());

  // With no records at all, the root URL's lookup path defaults to "index.html", and the message
  // names that path.
  AssetServer empty({}, kOrigin);
  auto root = empty.serve("pluv://app.localhost/");
  EXPECT_EQ(root.status, 500);
  EXPECT_EQ(std::string(root.body.begin(), root.body.end()), "asset not found: index.html");
}

// ------------------------------------------------------------ path rules

TEST(LookupPath, TrimsDecodesAndDefaults) {
  // One leading and one trailing "/" are dropped, so "/overview//" keeps a slash and "//" ends
  // empty, while "" and "/" become "index.html". Escapes are decoded, "%2f" included, which puts a
  // "/" inside the name. Malformed escapes such as "%zz" or a lone "%4" stay as written. Decoded
  // bytes that are not UTF-8 become U+FFFD, one for the cut-off "%E4%B8". A path without a leading
  // "/" passes unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"", "index.html"},        {"/", "index.html"},          {"//", ""},         {"/index.html/", "index.html"},
      {"/overview", "overview"}, {"/overview//", "overview/"}, {"/%61bc", "abc"},  {"/a%2fb", "a/b"},
      {"/%zz%4", "%zz%4"},       {"/%E4%B8%AD", "中"},         {"/%FF", "\uFFFD"}, {"/a%E4%B8", "a\uFFFD"},
      {"relative", "relative"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pluv::assets::lookup_path(in), out) << in;
}

TEST(AssetKey, NormalisesSegmentsButKeepsDotDot) {
  // Each key here begins with "/". Doubled separators and "." segments are dropped, "\" counts as
  // "/", and a trailing "/" goes, but ".." stays as a segment. For example, "./a/.//b/." loses its
  // three "." segments and the empty segment, leaving "/a/b". Empty input or "." gives "/".
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
      {"assets//a.js", "/assets/a.js"},
      {"assets/./a.js", "/assets/a.js"},
      {"assets\\a.js", "/assets/a.js"},
      {"\\\\a", "/a"},
      {"assets/../a.js", "/assets/../a.js"},
      {"a/b/", "/a/b"},
      {"./a/.//b/.", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pluv::assets::asset_key(in), out) << in;
}

// ---------------------------------------------------------- content types

TEST(ContentTypeForPath, EndingsTable) {
  // Endings are matched case-sensitively, and a name without a listed ending is typed text/html,
  // so "a.JS", "a.png", "a.wasm" and "a." all give HTML. A bare "js" still counts as its ending,
  // but a dot inside a directory name, as in "dir.css/file", gives no type.
  const std::pair<const char*, const char*> cases[] = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      // Anything else is HTML.
      {"a.png", "text/html"},
      {"a.wasm", "text/html"},
      {"a.JS", "text/html"},
      {"noending", "text/html"},
      {"js", "text/javascript"},
      {"dir.css/file", "text/html"},
      {"a.", "text/html"},
      {"", "text/html"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pluv::assets::content_type_for_path(in), out) << in;
}

TEST(SniffContentType, WhatwgHtmlPatterns) {
  // Each tag is tried in upper and lower case, with and without leading blanks, and followed by a
  // space, ">" or nothing. That makes 17 × 2 × 3 × 2 = 204 inputs, all of which must sniff as
  // HTML.
  const char* tags[] = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (std::string tag : tags) {
    std::string lower = tag;
    // std::tolower takes an unsigned char value or EOF, so each char is cast before lowering.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& form : {tag, lower}) {
      for (const std::string& after : {std::string(" "), std::string(">"), std::string()}) {
        for (const std::string& before : {std::string(), std::string(" \t\r\n\f")}) {
          auto b = bytes(before + form + after);
          EXPECT_EQ(pluv::assets::sniff_content_type(b).value_or("none"), "text/html") << before + form + after;
        }
      }
      // Not followed by a blank, ">" or the end: another tag or text.
      for (const std::string& after : {std::string("x"), std::string("\n"), std::string("/")}) {
        // A newline right after the tag is not a terminator here, unlike a space, and "/" or a
        // further letter also stops the match.
        auto b = bytes(form + after);
        EXPECT_NE(pluv::assets::sniff_content_type(b).value_or("none"), "text/html") << form + after;
      }
    }
  }
}

TEST(SniffContentType, SignaturesAndText) {
  // Signatures are matched at the start of the bytes, except XML, which may follow blanks. A UTF-8
  // byte order mark gives text/plain. Script, style, empty input, a lone "<", SVG markup and
  // "<abbr>" (which starts like "<A" but continues with a letter) are unrecognised, which leaves
  // the type to the path.
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"<?xml version=\"1.0\"?><a/>", "text/xml"},
      {"  <?xml version=\"1.0\"?>", "text/xml"},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"%PDF-1.7", "application/pdf"},
      {"wOF2....", "font/woff2"},
      {"PK\x03\x04", "application/zip"},
      {std::string("\0\0\0\x18"
                   "ftypmp42\0\0\0\0mp41isom",
                   24),
       "video/mp4"},
      {"\xEF\xBB\xBFtext", "text/plain"},
      {"const a = 1;", "none"},
      {":root{}", "none"},
      {"", "none"},
      {"<", "none"},
      {"<svg xmlns=\"x\">", "none"},
      {"<abbr>", "none"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(pluv::assets::sniff_content_type(bytes(in)).value_or("none"), out) << in;
}

TEST(ContentTypeOf, ContentFirstExceptForSvgAndText) {
  // A sniffed type beats the ending, so HTML bytes at a ".js" path are HTML. A ".svg" ending
  // overrides the sniff, and so does a known ending such as ".css" when the sniff only found
  // text/plain. With nothing sniffed and no known ending, the result is text/html.
  auto html = bytes("<!DOCTYPE html><html></html>");
  EXPECT_EQ(pluv::assets::content_type_of(html, "assets/missing.js"), "text/html");
  EXPECT_EQ(pluv::assets::content_type_of(html, "missing.svg"), "image/svg+xml");
  // A recognised "text/plain" gives way to the ending.
  EXPECT_EQ(pluv::assets::content_type_of(bytes("\xEF\xBB\xBF"
                                                "a{}"),
                                          "a.css"),
            "text/css");
  EXPECT_EQ(pluv::assets::content_type_of(bytes(std::string_view("\0asm\1\0\0\0", 8)), "x.bin"), "application/wasm");
  EXPECT_EQ(pluv::assets::content_type_of(bytes("let x"), "noending"), "text/html");
}

// ------------------------------------------------------------- decompressing

TEST(BrotliDecompress, WholeStreamsOnly) {
  std::string big;
  // Produces 20,000 comma-separated numbers, and the assertion makes sure the text is longer than
  // four 4096-byte blocks.
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  auto packed = pluv::testing::brotli(big);
  ASSERT_GT(big.size(), 4096u * 4);
  auto out = pluv::assets::brotli_decompress(packed);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(std::string(out.value().begin(), out.value().end()), big);

  // The recorded size only sizes the first buffer; a wrong one changes nothing.
  for (std::size_t hint : {std::size_t{1}, big.size() / 3, big.size(), big.size() * 2}) {
    // Hints range from 1 byte to twice the real size, and every one must give the same bytes as
    // the call without a hint.
    auto hinted = pluv::assets::brotli_decompress(packed, hint);
    ASSERT_TRUE(hinted.ok());
    EXPECT_EQ(hinted.value(), out.value()) << hint;
  }

  // A valid stream that encodes nothing decodes to an empty vector. An input of zero bytes is not
  // a stream at all and fails below.
  auto empty_stream = pluv::assets::brotli_decompress(pluv::testing::brotli(""));
  ASSERT_TRUE(empty_stream.ok());
  EXPECT_TRUE(empty_stream.value().empty());

  // Half a stream fails rather than returning a prefix. The cast is there because iterator offsets
  // are signed.
  std::vector<std::uint8_t> truncated(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  EXPECT_FALSE(pluv::assets::brotli_decompress(truncated).ok());
  // One byte after a complete stream is also an error, so the input must be exactly one stream.
  std::vector<std::uint8_t> trailing = packed;
  trailing.push_back(0x00);
  EXPECT_FALSE(pluv::assets::brotli_decompress(trailing).ok());
  EXPECT_FALSE(pluv::assets::brotli_decompress({}).ok());
  EXPECT_FALSE(pluv::assets::brotli_decompress(bytes("not brotli at all")).ok());
}

}  // namespace

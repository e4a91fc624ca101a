#include <gtest/gtest.h>

#include <string>

#include "app/web/server_address.hpp"
#include "app/web/url_parts.hpp"

namespace {

struct PatternCase {
  const char* base_url;
  const char* pattern;
};

class ServerCorsPattern : public ::testing::TestWithParam<PatternCase> {};

// The pattern of the server the address names, or "" for none.
std::string pattern_of(std::string_view base_url) {
  auto server = pluv::app::parse_server_address(base_url);
  return server ? pluv::app::cors_pattern(server.value()) : std::string();
}

TEST_P(ServerCorsPattern, NamesTheServersApiOnly) {
  EXPECT_EQ(pattern_of(GetParam().base_url), GetParam().pattern) << GetParam().base_url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerCorsPattern,
    ::testing::Values(
        // The UI's calls go to the address with "/api" appended; the port
        // cannot be part of a pattern.
        PatternCase{"https://127.0.0.1:8443", "https://127.0.0.1/api/*"},
        PatternCase{"https://api.example.com/base/path/", "https://api.example.com/base/path/api/*"},
        PatternCase{"https://api.example.com//", "https://api.example.com/api/*"},
        PatternCase{"HTTP://Api.Example.COM/Base", "http://api.example.com/Base/api/*"},
        PatternCase{"https://[::1]:8443/", "https://[::1]/api/*"},
        // The page's own origin, or nothing that names a server.
        PatternCase{"", ""}, PatternCase{"/api", ""}, PatternCase{"127.0.0.1:8443", ""},
        PatternCase{"wss://127.0.0.1/socket", ""}, PatternCase{"file:///etc", ""}, PatternCase{"https://", ""},
        PatternCase{"https://:8443", ""}, PatternCase{"https://[::1", ""},
        // A user name would let the text after "@" pick the host.
        PatternCase{"https://127.0.0.1@evil.example/", ""}, PatternCase{"https://127.0.0.1:8443@evil.example/", ""},
        // One host only: no wildcard, nothing a pattern reads otherwise.
        PatternCase{"https://*", ""}, PatternCase{"https://*.example.com", ""}, PatternCase{"https://[*]", ""},
        PatternCase{"https://api.example.com%2F", ""},
        // A path the requests would not begin with, or one that widens the pattern.
        PatternCase{"https://api.example.com/base?x=1", ""}, PatternCase{"https://api.example.com/#top", ""},
        PatternCase{"https://api.example.com/a/../b", ""}, PatternCase{"https://api.example.com/./b", ""},
        PatternCase{"https://api.example.com/a*", ""}, PatternCase{"https://api.example.com/%61pi", ""}));

TEST(ServerAddress, PartsOfThePlainAddress) {
  auto server = pluv::app::parse_server_address("HTTPS://Api.Example.com:8443/v1/");
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.value().scheme, "https");
  EXPECT_EQ(server.value().host, "api.example.com");
  EXPECT_EQ(server.value().path, "/v1");
}

}  // namespace

namespace {

// The parts own their text: a URL read from a temporary keeps its path.
TEST(SplitUrl, PartsOutliveTheText) {
  auto parts = pluv::app::split_url(std::string("HTTPS://Host.Example:8443/a/b%2Fc?q=1#f"));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "host.example");
  EXPECT_EQ(parts->path, "/a/b%2Fc");
  EXPECT_TRUE(parts->has_query_or_fragment);
}

}  // namespace

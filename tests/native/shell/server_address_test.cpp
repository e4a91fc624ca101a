#include <gtest/gtest.h>

#include <string>

#include "app/web/server_address.hpp"

namespace {

struct PatternCase {
  const char* base_url;
  const char* pattern;
};

class ServerCorsPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ServerCorsPattern, NamesTheServersHostOnly) {
  EXPECT_EQ(pluv::app::server_cors_pattern(GetParam().base_url), GetParam().pattern) << GetParam().base_url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerCorsPattern,
    ::testing::Values(PatternCase{"https://127.0.0.1:8443", "https://127.0.0.1/*"},
                      PatternCase{"https://api.example.com/base/path?x=1", "https://api.example.com/*"},
                      PatternCase{"HTTP://Api.Example.COM", "http://api.example.com/*"},
                      PatternCase{"https://[::1]:8443/", "https://[::1]/*"},
                      // The page's own origin, or nothing that names a server.
                      PatternCase{"", ""}, PatternCase{"/api", ""}, PatternCase{"127.0.0.1:8443", ""},
                      PatternCase{"wss://127.0.0.1/socket", ""}, PatternCase{"file:///etc", ""},
                      PatternCase{"https://", ""}, PatternCase{"https://:8443", ""}, PatternCase{"https://[::1", ""},
                      // A user name would let the text after "@" pick the host.
                      PatternCase{"https://127.0.0.1@evil.example/", ""},
                      // One host only: no wildcard, nothing a pattern reads otherwise.
                      PatternCase{"https://*", ""}, PatternCase{"https://*.example.com", ""},
                      PatternCase{"https://[*]", ""}, PatternCase{"https://api.example.com%2F", ""}));

}  // namespace

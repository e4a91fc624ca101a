#include <gtest/gtest.h>

#include <string>

#include "app/web/cors_exemption.hpp"

namespace {

using pluv::app::CorsExemption;

struct RequestCase {
  const char* url;
  const char* redirected_from;  // "" for a first request
  bool covered;                 // the web view's pattern takes it in
  bool admitted;                // plainly one of the API's calls
  bool refused;                 // not sent at all
};

class StandInExemption : public ::testing::TestWithParam<RequestCase> {};

TEST_P(StandInExemption, SendsOnlyRequestsThatStayWithTheApi) {
  auto exemption = CorsExemption::for_server("https://127.0.0.1:8443");
  ASSERT_TRUE(exemption.ok()) << exemption.error();
  const RequestCase& c = GetParam();
  EXPECT_EQ(exemption.value().covers(c.url), c.covered) << c.url;
  EXPECT_EQ(exemption.value().admits(c.url), c.admitted) << c.url;
  EXPECT_EQ(exemption.value().refuses(c.url, c.redirected_from), c.refused) << c.url << " from " << c.redirected_from;
}

constexpr const char* kApiRedirect = "https://127.0.0.1:8443/api/redir?to=elsewhere";

INSTANTIATE_TEST_SUITE_P(
    Requests, StandInExemption,
    ::testing::Values(
        // The UI's own calls, on any port of the host (patterns carry none).
        RequestCase{"https://127.0.0.1:8443/api/table/list?type=1&x=..%2f", "", true, true, false},
        RequestCase{"https://127.0.0.1:9999/api/echo", "", true, true, false},
        RequestCase{"https://127.0.0.1/api/messages/12%20a/read", "", true, true, false},
        RequestCase{"https://user@127.0.0.1:8443/api/echo", "", true, true, false},
        RequestCase{"https://127.0.0.1:8443/api/", "", true, true, false},
        // Paths the pattern covers as written, that a server may read as
        // lying outside /api/: not sent.
        RequestCase{"https://127.0.0.1:8443/api/..%2fsecret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/..%2Fsecret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/..%5csecret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/%2e%2e/secret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/..%252fsecret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/..;/secret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/../secret", "", true, false, true},
        RequestCase{"https://127.0.0.1:8443/api/a%2", "", true, false, true},
        // Not covered at all: ordinary requests, CORS-checked by WebKit.
        RequestCase{"https://127.0.0.1:8443/apix/y", "", false, false, false},
        RequestCase{"https://127.0.0.1:8443/api", "", false, false, false},
        RequestCase{"https://127.0.0.1:8443/secret/api/x", "", false, false, false},
        RequestCase{"http://127.0.0.1:8443/api/x", "", false, false, false},
        RequestCase{"https://127.0.0.2/api/x", "", false, false, false},
        RequestCase{"https://127.0.0.1.evil.example/api/x", "", false, false, false},
        RequestCase{"blob:https://127.0.0.1/api/x", "", false, false, false},
        RequestCase{"pluv://app.localhost/api/x", "", false, false, false},
        // A redirect out of the exemption would keep it: not followed.
        RequestCase{"https://127.0.0.1:8455/secret", kApiRedirect, false, false, true},
        RequestCase{"http://localhost:8080/secret", kApiRedirect, false, false, true},
        RequestCase{"http://127.0.0.2:8080/secret", kApiRedirect, false, false, true},
        RequestCase{"https://127.0.0.1:8443/api/..%2fsecret", kApiRedirect, true, false, true},
        // One that stays with the API is its own exempt call anyway.
        RequestCase{"https://127.0.0.1:8455/api/other", kApiRedirect, true, true, false},
        // Redirects of requests the exemption never covered are WebKit's.
        RequestCase{"https://127.0.0.1:8455/secret", "https://127.0.0.1:8443/apix", false, false, false},
        RequestCase{"https://127.0.0.1:8455/secret", "https://other.example/api/x", false, false, false}));

TEST(CorsExemption, FollowsTheServersPathAndHost) {
  auto base = CorsExemption::for_server("https://Api.Example.com:8443/v1/");
  ASSERT_TRUE(base.ok()) << base.error();
  EXPECT_EQ(base.value().pattern(), "https://api.example.com/v1/api/*");
  EXPECT_TRUE(base.value().admits("https://api.example.com/v1/api/table/list"));
  EXPECT_FALSE(base.value().covers("https://api.example.com/api/table/list"));
  EXPECT_TRUE(base.value().refuses("https://api.example.com/api/x", "https://api.example.com:1/v1/api/redir"));

  auto v6 = CorsExemption::for_server("https://[::1]:8443");
  ASSERT_TRUE(v6.ok()) << v6.error();
  EXPECT_TRUE(v6.value().admits("https://[::1]:9/api/x"));
  EXPECT_FALSE(v6.value().covers("https://[::2]/api/x"));
}

TEST(CorsExemption, NoneForAnAddressThatNamesNoServerPlainly) {
  for (const char* base : {"", "https://*.example.com", "https://127.0.0.1@evil.example/"})
    EXPECT_FALSE(CorsExemption::for_server(base).ok()) << base;
}

}  // namespace

#include <gtest/gtest.h>

#include "app/web/origin.hpp"

namespace {

constexpr const char* kOrigin = "pluv://app.localhost";

struct UrlCase {
  const char* url;
  bool top;    // may be the top document
  bool frame;  // a frame may be navigated to it
};

class AppOrigin : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AppOrigin, TopDocumentsAreTheAppsPagesOnly) {
  EXPECT_EQ(pluv::app::is_app_url(GetParam().url, kOrigin), GetParam().top) << GetParam().url;
  EXPECT_EQ(pluv::app::navigation_allowed(GetParam().url, kOrigin), GetParam().frame) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, AppOrigin,
    ::testing::Values(UrlCase{"pluv://app.localhost", true, true}, UrlCase{"pluv://app.localhost/", true, true},
                      UrlCase{"pluv://app.localhost/overview?tab=1#top", true, true},
                      // Documents a frame may hold, but not the window.
                      UrlCase{"about:blank", false, true}, UrlCase{"about:srcdoc", false, true},
                      UrlCase{"blob:pluv://app.localhost/5c1e", false, true},
                      // Neither.
                      UrlCase{"about:blank#x", false, false}, UrlCase{"blob:pluv://app.localhost", false, false},
                      UrlCase{"blob:https://127.0.0.1/5c1e", false, false},
                      UrlCase{"data:text/html,<p>x</p>", false, false}, UrlCase{"javascript:''", false, false},
                      UrlCase{"pluv://app.localhost.example/", false, false},
                      UrlCase{"pluv://app.localhost:8080/", false, false},
                      UrlCase{"https://127.0.0.1:8443/", false, false}));

}  // namespace

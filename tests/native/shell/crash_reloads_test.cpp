#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/runtime/crash_reloads.hpp"

namespace {

using pluv::app::CrashReloads;
using std::chrono::seconds;

struct CrashCase {
  const char* what;
  std::vector<int> crash_seconds;  // when each crash comes
  std::vector<bool> reloaded;      // whether each gets its reload
};

class CrashReloadBound : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReloadBound, OncePerCrashUntilThePageKeepsDying) {
  CrashReloads reloads;  // the shell's bound: three a minute
  const CrashReloads::Clock::time_point start{};
  std::vector<bool> got;
  for (int at : GetParam().crash_seconds) got.push_back(reloads.allow(start + seconds(at)));
  EXPECT_EQ(got, GetParam().reloaded) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReloadBound,
    ::testing::Values(CrashCase{"now and then", {0, 100, 200, 300, 400}, {true, true, true, true, true}},
                      CrashCase{"at once after every load", {0, 2, 4, 6, 8}, {true, true, true, false, false}},
                      // A crash given up on counts for nothing: a minute after each reload
                      // there is room for one more.
                      CrashCase{"again after a minute",
                                {0, 2, 4, 6, 59, 60, 61, 62},
                                {true, true, true, false, false, true, false, true}},
                      CrashCase{"a long day then a bad spell",
                                {0, 3600, 3601, 3602, 3603, 3662},
                                {true, true, true, true, false, true}}));

}  // namespace

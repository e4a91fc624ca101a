#include <gtest/gtest.h>

#include "base/result.hpp"

TEST(Result, CarriesValueOrError) {
  pluv::Result<int, const char*> ok = 3;
  pluv::Result<int, const char*> bad = pluv::Err{"no"};
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 3);
  EXPECT_FALSE(bad.ok());
}

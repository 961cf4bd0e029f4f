/*
 * Checks that a Result carries either a value or an error through chained calls.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return Error(errors::NotLoadedOpenjtalkDict{});
  return n / 2;
}

Result<int> quarter(int n) {
  QL_TRY_ASSIGN(int h, half(n));
  return half(h);
}

TEST(Result, PropagatesTheFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  // half(6) is 3, which is odd, so the second call to half fails.
  auto odd = quarter(6);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().kind(), ErrorKind::NotLoadedOpenjtalkDict);
}

}  // namespace
}  // namespace quorlith

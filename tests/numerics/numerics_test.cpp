/*
 * Checks the limits of the small number types and conversions: which floats are refused and with
 * what text, which sampling rates and 53-bit integers can be made, and where saturating casts and
 * sums stop. The cases sit on or just beside each limit, so a changed comparison or rounding fails
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/float_check.h"
#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"
#include "numerics/saturating.h"
#include "numerics/u53.h"

namespace quorlith {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A value can break more than one rule, and the order of checks decides the text: minus infinity
// is reported as infinite, not negative, and NaN as NaN whatever its sign. Zero is accepted as
// positive, but -0.0 is refused by its sign.
TEST(FloatCheck, OrderAndTexts) {
  const struct {
    float value;
    const char* positive_finite;  // nullptr: accepted
    const char* finite;
  } cases[] = {
      {0.0f, nullptr, nullptr},
      {std::numeric_limits<float>::max(), nullptr, nullptr},
      {-0.0f, "Number is negative", nullptr},
      {-5.5f, "Number is negative", nullptr},
      {-1e-45f, "Number is negative", nullptr},
      {kInf, "Number is infinite", "Number is infinite"},
      {-kInf, "Number is infinite", "Number is infinite"},
      {kNaN, "Number is NaN", "Number is NaN"},
      {-kNaN, "Number is NaN", "Number is NaN"},
  };
  for (const auto& c : cases) {
    // Both checks return the reason for refusal, so an empty result means the value was accepted.
    const auto pf = check_positive_finite(c.value);
    const auto f = check_finite(c.value);
    if (c.positive_finite) {
      ASSERT_TRUE(pf) << c.value;
      EXPECT_EQ(float_rejection_text(*pf), c.positive_finite);
    } else {
      EXPECT_FALSE(pf) << c.value;
    }
    if (c.finite) {
      ASSERT_TRUE(f);
      EXPECT_EQ(float_rejection_text(*f), c.finite);
    } else {
      EXPECT_FALSE(f);
    }
  }
  const auto refused = PositiveFinite::make(-0.0f);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), FloatRejection::Negative);
  EXPECT_EQ(PositiveFinite::make(0.25f)->get(), 0.25f);
}

TEST(SamplingRate, Check) {
  // A rate must be a nonzero multiple of 24000. 4294944000 is 178956 * 24000, the largest that
  // fits in 32 bits.
  for (std::uint32_t ok : {24000u, 48000u, 4294944000u}) {
    EXPECT_TRUE(SamplingRate::make(ok)) << ok;
    EXPECT_EQ(SamplingRate::make(ok)->get(), ok);
  }
  for (std::uint32_t bad : {0u, 12000u, 24001u, 48001u}) {
    const auto rate = SamplingRate::make(bad);
    ASSERT_FALSE(rate) << bad;
    EXPECT_EQ(rate.error().message(), "不正なサンプリングレートです: " + std::to_string(bad));
  }
}

TEST(U53, Range) {
  // The limit is 2^53 - 1; up to there every whole number converts to a double exactly.
  EXPECT_TRUE(U53::make(U53::kMax));
  EXPECT_FALSE(U53::make(U53::kMax + 1));
  EXPECT_EQ(U53::make(U53::kMax)->to_i64(), 9007199254740991);
  EXPECT_EQ(U53::make(U53::kMax)->to_f64(), 9007199254740991.0);
}

TEST(Saturating, FloatToInteger) {
  EXPECT_EQ(saturating_cast<std::uint64_t>(kNaN), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0f), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.9f), 1u);
  // The nearest float to this literal is 2^64, one more than UINT64_MAX, so it has to be clamped.
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744e19f), UINT64_MAX);
  EXPECT_EQ(saturating_cast<std::uint64_t>(kInf), UINT64_MAX);
  EXPECT_EQ(saturating_cast<std::int64_t>(-kInf), INT64_MIN);
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), INT64_MAX);
  // Fractions are cut towards zero, so this gives -2 and not -3.
  EXPECT_EQ(saturating_cast<std::int64_t>(-2.5), -2);
  EXPECT_EQ(saturating_cast<std::int16_t>(40000.0f), 32767);
  EXPECT_EQ(saturating_cast<std::int16_t>(-40000.0f), -32768);
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967295.0), 4294967295u);
  EXPECT_EQ(saturating_add<std::uint64_t>(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(saturating_add<std::int64_t>(INT64_MIN, -1), INT64_MIN);
}

}  // namespace
}  // namespace quorlith

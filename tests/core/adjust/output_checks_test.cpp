// Decoder padding and the checks of model outputs.

#include "core/adjust/output_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/adjust/decoder_padding.h"
#include "support/infer_support.h"

namespace quorlith {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Three input frames grow to 38 + 3 + 38 = 79. The padding has an f0 of 0 and a one-hot row with
// column 0 set.
TEST(DecoderPaddingTest, ThirtyEightFramesOfPauAtEachEnd) {
  const ArrayF32 phoneme({3, 4}, {0, 1, 0, 0, /**/ 0, 0, 1, 0, /**/ 1, 0, 0, 0});
  auto padded = pad_decoder_feature(ArrayF32::vector({5, 6, 7}), phoneme);
  ASSERT_EQ(padded.f0.size(), 79u);
  ASSERT_EQ(padded.phoneme.shape(), (Shape{79, 4}));
  for (std::size_t i = 0; i < 79; ++i) {
    // Indices 38 to 40 hold the original frames. Subtracting 38 maps them back to the input, so f0
    // runs 5, 6, 7 there.
    const bool inner = i >= 38 && i < 41;
    EXPECT_EQ(padded.f0.data()[i], inner ? 5.0f + static_cast<float>(i - 38) : 0.0f) << i;
    for (std::size_t c = 0; c < 4; ++c) {
      const float expected = inner ? phoneme.data()[(i - 38) * 4 + c] : (c == 0 ? 1.0f : 0.0f);
      EXPECT_EQ(padded.phoneme.data()[i * 4 + c], expected) << i << "," << c;
    }
  }
  // With no frames at all, just the two paddings remain, 76 rows. The single column is column 0,
  // so each of its entries is 1.
  auto empty = pad_decoder_feature(ArrayF32::vector({}), ArrayF32({0, 1}, {}));
  EXPECT_EQ(empty.f0.data(), std::vector<float>(76, 0.0f));
  EXPECT_EQ(empty.phoneme.data(), std::vector<float>(76, 1.0f));
  EXPECT_EQ(kDecoderPaddingSamples, 9728u);
}

TEST(DecoderPaddingTest, BatchAxisAndSliceCopy) {
  EXPECT_EQ(add_batch_axis(ArrayF32::vector({1, 2})).shape(), (Shape{1, 2}));
  // The batch axis is added in front even when the vector is empty, giving (1, 0) rather than an
  // empty shape.
  EXPECT_EQ(add_batch_axis(ArrayI64::vector({})).shape(), (Shape{1, 0}));
  const std::vector<std::int64_t> ids{3, 4};
  EXPECT_EQ(array1_from_slice(ids), ArrayI64::vector({3, 4}));
}

// A shape passes if it has at least one axis and at most one of them differs from 1. The scalar
// shape {} is therefore refused, and {1, 1} becomes a vector of one element.
TEST(OutputChecksTest, Squeeze) {
  struct Case {
    Shape shape;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{{1, 3}, true},
                                         {{3, 1}, true},
                                         {{1, 3, 1}, true},
                                         {{1, 1}, true},
                                         {{3}, true},
                                         {{2, 3}, false},
                                         {{}, false}}) {
    const std::size_t n = shape_element_count(c.shape);
    auto squeezed = squeeze_trailing_axis(ArrayF32(c.shape, std::vector<float>(n, 1.0f)));
    ASSERT_EQ(squeezed.ok(), c.ok) << shape_text(c.shape);
    if (c.ok) {
      EXPECT_EQ(squeezed->shape(), Shape{n});
    } else {
      EXPECT_EQ(squeezed.error().kind(), ErrorKind::RunModel);
      // The list starts with the error's own message, followed by its causes from the outside in.
      EXPECT_EQ(testing::messages(squeezed.error()),
                (std::vector<std::string>{
                    "正常に推論することができませんでした", "unexpected output shape",
                    "could not squeeze a " + shape_text(c.shape) + " array into a 1D one"}));
    }
  }
  // The same check for integer arrays. Two source() steps are needed, as the text about the shape
  // sits below "unexpected output shape".
  EXPECT_EQ(squeeze_trailing_axis(ArrayI64({2, 3}, std::vector<std::int64_t>(6)))
                .error()
                .source()
                ->source()
                ->message(),
            "could not squeeze a (2, 3) array into a 1D one");
}

// Unwraps the checked numbers so that the results can be compared with plain floats.
std::vector<float> floored(const std::vector<float>& lengths) {
  std::vector<float> values;
  for (PositiveFinite v : ensure_minimum_phoneme_length(lengths)) values.push_back(v.get());
  return values;
}

// Lengths below 0.01 are raised to it, negative ones and -0.0 included, and 0.01 itself is kept.
// NaN and infinity throw an InternalError instead of being clamped or returned as a failed result.
TEST(OutputChecksTest, MinimumPhoneLength) {
  EXPECT_EQ(floored({0.005f, 0.2f}), (std::vector<float>{0.01f, 0.2f}));
  EXPECT_EQ(floored({-1.0f, 0.2f}), (std::vector<float>{0.01f, 0.2f}));
  EXPECT_EQ(floored({-0.0f, 0.01f}), (std::vector<float>{0.01f, 0.01f}));
  EXPECT_THROW(ensure_minimum_phoneme_length({kNaN}), InternalError);
  EXPECT_THROW(ensure_minimum_phoneme_length({kInf}), InternalError);
}

TEST(OutputChecksTest, FiniteChecks) {
  const std::string duration = "`predict_duration` returned an array that contains: ";
  const std::string f0 = "`predict_sing_f0` returned an array that contains: ";
  struct Case {
    std::vector<float> values;
    bool non_negative;
    std::string failure;  // empty: passes unchanged
  };
  // The problems are listed in a fixed order, whatever their order in the data. The non-negative
  // check goes by the sign: -0.0 is refused, -inf is reported as negative, and a NaN with its sign
  // bit set counts both as NaN and as negative. The plain finite check reports that same NaN just
  // once.
  const std::vector<Case> cases = {
      {{kNaN, 1.0f, -kInf, kInf}, false, duration + "NaN, +inf, -inf"},
      {{-kInf, 1.0f}, false, duration + "-inf"},
      {{-kNaN, 1.0f}, false, duration + "NaN"},
      {{-0.5f, 0.0f}, false, ""},
      {{0.0f, 440.0f}, true, ""},
      {{0.0f, -0.0f}, true, f0 + "negative (≦ -0.0) values"},
      {{-kInf, kInf, kNaN}, true, f0 + "NaN, +inf, negative (≦ -0.0) values"},
      {{-3.0f}, true, f0 + "negative (≦ -0.0) values"},
      {{-kNaN}, true, f0 + "NaN, negative (≦ -0.0) values"},
  };
  for (const Case& c : cases) {
    // The two checks are tied to different describe functions, so the expected texts also show
    // that the failure names the operation it was given.
    auto checked = c.non_negative
                       ? ensure_finite_non_negative_output(c.values, describe_predict_sing_f0)
                       : ensure_finite_output(c.values, describe_predict_duration);
    if (c.failure.empty()) {
      ASSERT_TRUE(checked) << checked.error().message();
      EXPECT_EQ(*checked, c.values);
    } else {
      ASSERT_FALSE(checked) << c.failure;
      EXPECT_EQ(checked.error().kind(), ErrorKind::RunModel);
      // The message stays general, and the finding itself is found one step down in the source.
      EXPECT_EQ(checked.error().message(), "正常に推論することができませんでした");
      EXPECT_EQ(checked.error().source()->message(), c.failure);
    }
  }
}

TEST(OutputChecksTest, TrimMargins) {
  // The margins take 3584 samples at each end, 7168 together. With two samples more, exactly
  // indices 3584 and 3585 survive.
  std::vector<float> wave(7168 + 2);
  wave[3584] = 1.0f;
  wave[3585] = 2.0f;
  auto trimmed = trim_margin_from_wave(ArrayF32::vector(wave));
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(*trimmed, (std::vector<float>{1.0f, 2.0f}));
  // A wave of just the two margins is valid and trims to nothing; 7167, one sample fewer, is
  // already an error.
  auto empty = trim_margin_from_wave(ArrayF32::vector(std::vector<float>(7168)));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Shorter than both margins: an error naming the length, never an underflow.
  for (std::size_t n : {7167u, 100u, 0u}) {
    auto short_wave = trim_margin_from_wave(ArrayF32::vector(std::vector<float>(n)));
    ASSERT_FALSE(short_wave);
    EXPECT_EQ(short_wave.error().kind(), ErrorKind::RunModel);
    EXPECT_EQ(short_wave.error().source()->message(), "too short: " + std::to_string(n));
  }
}

}  // namespace
}  // namespace quorlith

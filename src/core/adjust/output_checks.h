#pragma once

// What happens to a model's output before it is used: squeezed to one axis,
// taken as a list, checked for non-finite values, phoneme lengths floored, and
// the margins cut off a rendered wave. Failures are RunModel errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/infer/ndarray.h"
#include "numerics/positive_finite.h"

namespace quorlith {

// Lowest phoneme length a duration prediction can yield.
inline constexpr float kMinimumPhonemeLength = 0.01f;
// Frames of context a rendered segment carries at each end, in samples (14 × 256).
inline constexpr std::size_t kRenderMarginSamples = 14 * 256;

// Builds the error text from the kinds found ("NaN, -inf").
using DescribeOutput = std::string (*)(std::string_view kinds);
std::string describe_predict_duration(std::string_view kinds);
std::string describe_predict_intonation(std::string_view kinds);
std::string describe_predict_sing_f0(std::string_view kinds);
std::string describe_predict_sing_volume(std::string_view kinds);

// Drops axes of length 1 from the last to the first while more than one axis is
// left; fails unless one axis remains.
Result<ArrayF32> squeeze_trailing_axis(ArrayF32 array);
Result<ArrayI64> squeeze_trailing_axis(ArrayI64 array);

// The elements of a one-dimensional array, reusing its buffer.
std::vector<float> array_into_vec(ArrayF32 array);
std::vector<std::int64_t> array_into_vec(ArrayI64 array);

// Fails when a value is NaN or infinite, naming every kind that occurs.
Result<std::vector<float>> ensure_finite_output(std::vector<float> values, DescribeOutput describe);
// The same, and a set sign bit (negative, -0.0, -inf) fails too.
Result<std::vector<float>> ensure_finite_non_negative_output(std::vector<float> values,
                                                             DescribeOutput describe);

// Every length below 0.01 becomes 0.01. Expects finite values (the finite check
// runs first); anything else is an internal error.
std::vector<PositiveFinite> ensure_minimum_phoneme_length(const std::vector<float>& lengths);

// The samples from 3584 up to length − 3584. A wave shorter than both margins is
// a RunModel error naming its length.
Result<std::vector<float>> trim_margin_from_wave(const ArrayF32& wave);

}  // namespace quorlith

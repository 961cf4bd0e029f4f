/*
 * Checks and reshapes what the models return before later steps use it. Arrays are squeezed to one
 * dimension, unwrapped into vectors, and then tested for values that cannot be used. Bad model
 * output comes back as a run-model error, whereas a broken precondition between core steps goes to
 * internal_error. The describe functions supply the wording that names the model operation in a
 * failed value check.
 */
#include "core/adjust/output_checks.h"

#include <cmath>

#include "core/infer/infer_error.h"

namespace quorlith {
namespace {

template <class T>
Result<NdArray<T>> squeeze(NdArray<T> array) {
  Shape shape = array.shape();
  const Shape before = shape;
  // Drops each axis of length 1, wherever it stands, but keeps the last remaining axis: (1, 24, 1)
  // becomes (24) and (1, 1) becomes (1). Going backwards means an erase does not shift the axes
  // still to be visited.
  for (std::size_t i = shape.size(); i-- > 0;) {
    if (shape[i] == 1 && shape.size() > 1) shape.erase(shape.begin() + static_cast<long>(i));
  }
  // Reached with two or more longer axes, such as (2, 3), or with a zero-dimensional array.
  if (shape.size() != 1) {
    return run_model_error(make_cause(
        "unexpected output shape",
        make_cause("could not squeeze a " + shape_text(before) + " array into a 1D one")));
  }
  return std::move(array).reshaped(std::move(shape));
}

template <class T>
std::vector<T> into_vec(NdArray<T> array) {
  if (array.ndim() != 1) internal_error("expected a one-dimensional array");
  return std::move(array).into_vec();
}

std::string join_kinds(const std::vector<const char*>& kinds) {
  std::string text;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i != 0) text += ", ";
    text += kinds[i];
  }
  return text;
}

}  // namespace

std::string describe_predict_duration(std::string_view kinds) {
  return "`predict_duration` returned an array that contains: " + std::string(kinds);
}
std::string describe_predict_intonation(std::string_view kinds) {
  return "`predict_intonation` returned an array that contains: " + std::string(kinds);
}
std::string describe_predict_sing_f0(std::string_view kinds) {
  return "`predict_sing_f0` returned an array that contains: " + std::string(kinds);
}
std::string describe_predict_sing_volume(std::string_view kinds) {
  return "`predict_sing_volume` returned an array that contains: " + std::string(kinds);
}

Result<ArrayF32> squeeze_trailing_axis(ArrayF32 array) {
  return squeeze(std::move(array));
}
Result<ArrayI64> squeeze_trailing_axis(ArrayI64 array) {
  return squeeze(std::move(array));
}

std::vector<float> array_into_vec(ArrayF32 array) {
  return into_vec(std::move(array));
}
std::vector<std::int64_t> array_into_vec(ArrayI64 array) {
  return into_vec(std::move(array));
}

Result<std::vector<float>> ensure_finite_output(std::vector<float> values,
                                                DescribeOutput describe) {
  // A first pass only decides whether anything is wrong and stops at the first bad value. The full
  // classification below runs only on failure.
  bool all_finite = true;
  for (float v : values) {
    if (!std::isfinite(v)) {
      all_finite = false;
      break;
    }
  }
  if (all_finite) return values;
  bool nan = false, pos_inf = false, neg_inf = false;
  for (float v : values) {
    nan = nan || std::isnan(v);
    pos_inf = pos_inf || (std::isinf(v) && v > 0);
    neg_inf = neg_inf || (std::isinf(v) && v < 0);
  }
  // The order is fixed and each kind appears once, whatever the order of the values: an infinity
  // followed by a NaN reads "NaN, +inf".
  std::vector<const char*> kinds;
  if (nan) kinds.push_back("NaN");
  if (pos_inf) kinds.push_back("+inf");
  if (neg_inf) kinds.push_back("-inf");
  return run_model_error(make_cause(describe(join_kinds(kinds))));
}

Result<std::vector<float>> ensure_finite_non_negative_output(std::vector<float> values,
                                                             DescribeOutput describe) {
  // signbit also catches -0.0, which a comparison with zero would let through.
  const auto bad = [](float v) { return std::isnan(v) || std::isinf(v) || std::signbit(v); };
  bool all_good = true;
  for (float v : values) {
    if (bad(v)) {
      all_good = false;
      break;
    }
  }
  if (all_good) return values;
  bool nan = false, pos_inf = false, negative = false;
  for (float v : values) {
    nan = nan || std::isnan(v);
    pos_inf = pos_inf || (std::isinf(v) && !std::signbit(v));
    // The kinds can overlap, so one NaN with its sign bit set is listed under both NaN and
    // negative.
    negative = negative || std::signbit(v);  // -inf and a NaN with its sign bit too
  }
  std::vector<const char*> kinds;
  if (nan) kinds.push_back("NaN");
  if (pos_inf) kinds.push_back("+inf");
  if (negative) kinds.push_back("negative (≦ -0.0) values");
  return run_model_error(make_cause(describe(join_kinds(kinds))));
}

// Raises short lengths to the minimum. Negative values, even -inf, are raised too, so only NaN and
// +inf can be refused here. That is an internal error, so run the finiteness check on the model
// output first.
std::vector<PositiveFinite> ensure_minimum_phoneme_length(const std::vector<float>& lengths) {
  std::vector<PositiveFinite> floored;
  floored.reserve(lengths.size());
  // length is a copy, so raising it leaves the input vector unchanged.
  for (float length : lengths) {
    // NaN fails the comparison and is kept, to be refused below.
    if (length < kMinimumPhonemeLength) length = kMinimumPhonemeLength;
    const auto checked = PositiveFinite::make(length);
    if (!checked) {
      const FloatRejection rejection = checked.error();
      internal_error(rejection == FloatRejection::NaN        ? "should be positive: NaN"
                     : rejection == FloatRejection::Infinite ? "should be positive: Infinite"
                                                             : "should be positive: Negative");
    }
    floored.push_back(*checked);
  }
  return floored;
}

Result<std::vector<float>> trim_margin_from_wave(const ArrayF32& wave) {
  if (wave.ndim() != 1) internal_error("expected a one-dimensional wave");
  const std::size_t n = wave.size();
  // Checked before the iterators are formed, since they would cross on a shorter wave. A wave of
  // exactly two margins passes and gives an empty result.
  if (n < 2 * kRenderMarginSamples) {
    return run_model_error(make_cause("too short: " + std::to_string(n)));
  }
  return std::vector<float>(wave.data().begin() + static_cast<long>(kRenderMarginSamples),
                            wave.data().end() - static_cast<long>(kRenderMarginSamples));
}

}  // namespace quorlith

/*
 * Classifies floats that records must not hold and gives each reason its text; the positive check
 * builds on the finite one.
 */
#include "numerics/float_check.h"

#include <cmath>

namespace quorlith {

std::string_view float_rejection_text(FloatRejection rejection) {
  switch (rejection) {
    case FloatRejection::NaN:
      return "Number is NaN";
    case FloatRejection::Negative:
      return "Number is negative";
    case FloatRejection::Infinite:
      break;
  }
  return "Number is infinite";
}

std::optional<FloatRejection> check_finite(float value) {
  if (std::isnan(value)) return FloatRejection::NaN;
  if (std::isinf(value)) return FloatRejection::Infinite;
  return std::nullopt;
}

std::optional<FloatRejection> check_positive_finite(float value) {
  // Runs before the sign test, so negative infinity is reported as Infinite and a NaN with its
  // sign bit set as NaN.
  if (auto rejection = check_finite(value)) return rejection;
  if (std::signbit(value)) return FloatRejection::Negative;
  return std::nullopt;
}

}  // namespace quorlith

/*
 * Converts a parsed number to the width a field asks for, or to words for a message. The kind
 * decides which of the three stored values is read, since the other two are just zero. Conversion
 * from double to float goes through f64_to_f32, which settles the range before casting.
 */
#include "json/number.h"

#include <cmath>
#include <limits>

#include "json/float_text.h"

namespace quorlith::json {

float f64_to_f32(double value) {
  // 2^128 - 2^103 is the midpoint between the largest float and 2^128; from there on
  // rounding to nearest gives infinity.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;
  constexpr float kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double magnitude = std::fabs(value);
  // The midpoint itself counts as overflow: the largest float has an odd significand, so the tie
  // goes to the even neighbour, 2^128.
  if (magnitude >= kOverflow) {
    return value < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
  }
  // These values round down to the largest float, but they lie outside the float range, where a
  // cast is undefined.
  if (magnitude > static_cast<double>(kMax)) return value < 0 ? -kMax : kMax;
  return static_cast<float>(value);
}

float Number::to_f32() const {
  switch (kind_) {
    case Kind::Unsigned:
      // Casting the integer straight to float rounds once; going through double could round twice
      // and miss the nearest float. Even 2^64 - 1 is far inside the float range.
      return static_cast<float>(u_);
    case Kind::Signed:
      return static_cast<float>(i_);
    case Kind::Float:
      break;
  }
  return f64_to_f32(f_);
}

double Number::to_f64() const {
  switch (kind_) {
    case Kind::Unsigned:
      return static_cast<double>(u_);
    case Kind::Signed:
      return static_cast<double>(i_);
    case Kind::Float:
      break;
  }
  return f_;
}

std::string Number::unexpected() const {
  switch (kind_) {
    case Kind::Unsigned:
      return "integer `" + std::to_string(u_) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(i_) + "`";
    case Kind::Float:
      break;
  }
  return "floating point `" + f64_text(f_) + "`";
}

}  // namespace quorlith::json

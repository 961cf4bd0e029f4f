#pragma once

// Float-to-integer conversions that saturate instead of invoking undefined behaviour:
// NaN gives 0, values below the range give the minimum, values beyond it the maximum;
// others are truncated toward zero. (A plain cast of NaN or an out-of-range float is
// undefined, and NaN fails every comparison, so each test below is written to let NaN
// fall through to 0.)

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quorlith {

template <class Int, class Float>
constexpr Int saturating_cast(Float value) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  if (value != value) return 0;
  // The bounds as floats: the minimum (0 or -2^(n-1)) is exact, and 2^n or 2^(n-1)
  // (one past the maximum) is exact as well.
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  constexpr Float hi_exclusive =
      static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * static_cast<Float>(2);
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hi_exclusive) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

template <class Int>
constexpr Int saturating_add(Int a, Int b) {
  Int out;
  if (__builtin_add_overflow(a, b, &out)) {
    return (b > 0) ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
  }
  return out;
}

}  // namespace quorlith

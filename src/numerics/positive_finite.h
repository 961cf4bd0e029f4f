#pragma once

// A 32-bit float that is finite and has its sign bit clear (+0.0 included, -0.0 not).

#include <bit>
#include <compare>
#include <cstdint>

#include "base/result.h"
#include "numerics/float_check.h"

namespace quorlith {

class PositiveFinite {
 public:
  constexpr PositiveFinite() = default;  // 0.0

  // The value, or why it is refused.
  static BasicResult<PositiveFinite, FloatRejection> make(float value) {
    if (const auto rejection = check_positive_finite(value)) return *rejection;
    return PositiveFinite(value);
  }

  // For constants of the program that are known to pass (1.0, 0.1, ...).
  static consteval PositiveFinite constant(float value) {
    if (!(value >= 0.0f && value <= 3.4028234e38f) || (std::bit_cast<std::uint32_t>(value) >> 31)) {
      throw "not a positive finite constant";
    }
    return PositiveFinite(value);
  }

  constexpr float get() const { return value_; }
  constexpr operator float() const { return value_; }  // NOLINT

  friend constexpr bool operator==(PositiveFinite a, PositiveFinite b) {
    return a.value_ == b.value_;
  }
  friend constexpr auto operator<=>(PositiveFinite a, PositiveFinite b) {
    return a.value_ <=> b.value_;
  }

 private:
  constexpr explicit PositiveFinite(float value) : value_(value) {}
  float value_ = 0.0f;
};

}  // namespace quorlith

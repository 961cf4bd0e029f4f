#pragma once

// A JSON number as read: unsigned, signed or floating point, kept as such until the
// field that reads it decides what it may be.

#include <cstdint>
#include <string>

namespace quorlith::json {

class Number {
 public:
  // Unsigned for integers from 0 up to 2^64 - 1; Signed for negative integers that fit
  // in 64 bits; Float for everything else (fraction, exponent, larger magnitudes, and
  // "-0", which reads as -0.0).
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };

  constexpr Number() = default;
  static constexpr Number from_unsigned(std::uint64_t v) { return Number(Kind::Unsigned, v, 0, 0); }
  static constexpr Number from_signed(std::int64_t v) { return Number(Kind::Signed, 0, v, 0); }
  static constexpr Number from_float(double v) { return Number(Kind::Float, 0, 0, v); }

  Kind kind() const { return kind_; }
  std::uint64_t as_unsigned() const { return u_; }
  std::int64_t as_signed() const { return i_; }
  double as_float() const { return f_; }

  // The nearest 32-bit float, ties to even; a magnitude beyond the 32-bit range
  // becomes an infinity.
  float to_f32() const;
  // The nearest 64-bit float.
  double to_f64() const;

  // How messages name it: "integer `5`", "integer `-5`", "floating point `1.5`".
  std::string unexpected() const;

 private:
  constexpr Number(Kind kind, std::uint64_t u, std::int64_t i, double f)
      : kind_(kind), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::Unsigned;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0;
};

// The nearest 32-bit float to `value`, ties to even, an infinity when it lies beyond
// the 32-bit range (a plain conversion would be undefined there).
float f64_to_f32(double value);

}  // namespace quorlith::json

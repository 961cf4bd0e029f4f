#pragma once

// The checks that keep NaN, infinities and (where required) negative values out of
// query and score records. Both check in the order NaN, infinity, sign bit, and never
// change an accepted value (-0.0 stays -0.0).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlith {

enum class FloatRejection : std::uint8_t { NaN, Negative, Infinite };

// "Number is NaN", "Number is negative", "Number is infinite".
std::string_view float_rejection_text(FloatRejection rejection);

// Finite: NaN and both infinities are rejected; negative values and -0.0 pass.
std::optional<FloatRejection> check_finite(float value);
// Positive finite: also rejects every value whose sign bit is set, -0.0 included.
std::optional<FloatRejection> check_positive_finite(float value);

}  // namespace quorlith

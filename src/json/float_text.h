#pragma once

// Shortest round-trip decimal texts of floats, in the layouts the JSON writer and
// the reader's messages use.

#include <string>

namespace quorlith::json {

// A 32-bit float as the writer puts it: positional when the leading digit's decimal
// exponent is in [-6, 12] ("0.1", "1.0", "0.000001", "100000000000.0"), else exponent
// form without "+" or ".0" ("1e-7", "1.5e13"). "-0.0" keeps its sign. NaN and the
// infinities give "null".
std::string f32_text(float value);

// A 64-bit float in the same style with the positional range [-5, 15]; how a found
// floating point number is named in "invalid type" and "invalid value" messages.
std::string f64_text(double value);

}  // namespace quorlith::json

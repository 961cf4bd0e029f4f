#pragma once

// Pieces of the one-line debug texts of core objects.

#include <string>
#include <string_view>

namespace quorlith {

// In double quotes, with \" \\ \n \t \r \0 and \u{..} escapes for other control and
// non-printable characters; printable non-ASCII characters stay as they are. Bytes that
// are not valid UTF-8 show as U+FFFD.
std::string debug_quote(std::string_view text);

// Shortest text that reads back to the same value: positional with at least one
// decimal for 0 and magnitudes in [1e-4, 1e16) ("1.0", "0.1", "24000.0"), else in
// exponent form ("1e-5", "1.5e16"). "NaN", "inf", "-inf" for the rest.
std::string debug_f32(float value);
std::string debug_f64(double value);

inline std::string debug_bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace quorlith

namespace quorlith {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace quorlith

/*
 * Builds the decimal text in two steps: the standard library supplies the shortest digits in
 * scientific form, and layout then moves the point by hand. The two public functions deal with NaN
 * and the infinities before calling layout, which takes finite input only.
 */
#include "json/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorlith::json {
namespace {

// `value` is finite. Lays out the shortest round-trip digits of `value`; positional
// when the leading digit's exponent lies in [lo, hi].
template <class F>
std::string layout(F value, int lo, int hi) {
  std::string out;
  // The sign comes from signbit because -0.0 < 0 is false; from here on the work is done on the
  // magnitude.
  if (std::signbit(value)) out += '-';
  if (value == 0) return out + "0.0";

  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // from_chars rejects a leading '+', so it is stepped over, while a '-' is left for it to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);

  const auto n = static_cast<int>(digits.size());
  // With lo = -6 and hi = 12: digits "12", exponent -4 gives "0.00012"; "15", exponent 3 gives
  // "1500.0"; "12345", exponent 3 gives "1234.5".
  if (exponent >= lo && exponent <= hi) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (n <= exponent + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += std::to_string(exponent);
  return out;
}

}  // namespace

std::string f32_text(float value) {
  if (!std::isfinite(value)) return "null";
  return layout(value, -6, 12);
}

std::string f64_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return layout(value, -5, 15);
}

}  // namespace quorlith::json

/*
 * Renders values as one-line debug text. Strings are decoded one code point at a time and escaped
 * where needed, while floats are taken apart into digits and exponent and laid out again.
 * DebugStruct and DebugTuple grow a buffer field by field until a finish call moves it out, so a
 * writer is good for one text.
 */
#include "base/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf8.h"

namespace quorlith {
namespace {

bool is_printable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0x9F) return false;
  if (c == 0xAD) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) {
    return false;
  }
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return false;  // private use
  // Masking the lowest bit catches the last two code points of each plane at once: 0x1FFFF &
  // 0xFFFE is 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;                        // non-characters
  return true;
}

// `digits` is the shortest round-trip decimal in scientific form ("1.5e+16").
template <class F>
std::string format_float(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const auto e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  // atoi takes the sign and the zero padding, so "e-05" gives -5.
  const int exponent = std::atoi(sci.c_str() + e + 1);
  const bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const F magnitude = std::fabs(value);
  std::string out = negative ? "-" : "";
  // Zero is tested on its own because it lies below 1e-4 and would otherwise take the exponent
  // form.
  if (magnitude == 0 || (magnitude >= F(1e-4) && magnitude < F(1e16))) {
    if (magnitude == 0) {
      out += "0.0";
    } else if (exponent >= 0) {
      // For 1500 the digits are "15" and the exponent 3: the integral part takes both digits, is
      // padded to "1500", and the fraction falls back to "0".
      std::string integral = digits.substr(0, std::min<std::size_t>(digits.size(), exponent + 1));
      integral.append(exponent + 1 - integral.size(), '0');
      std::string fraction = digits.size() > static_cast<std::size_t>(exponent + 1)
                                 ? digits.substr(exponent + 1)
                                 : "0";
      out += integral + "." + fraction;
    } else {
      // For 0.00015 the digits are "15" and the exponent -4, so three zeros go between the point
      // and the digits.
      out += "0." + std::string(-exponent - 1, '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    // to_string drops the plus sign and padding that to_chars writes: "1.5e+16" becomes "1.5e16".
    out += "e" + std::to_string(exponent);
  }
  return out;
}

// Appends `text` with its control and other non-printable characters escaped; with
// `quoting`, also `"` and `\`.
void append_escaped(std::string& out, std::string_view text, bool quoting) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t len = utf8_decode(text, i, &c);
    // Stepping over a single byte keeps the loop moving and lets decoding resume at the very next
    // byte.
    if (len == 0) {
      c = 0xFFFD;
      len = 1;
    }
    i += len;
    switch (c) {
      case '"':
      case '\\':
        if (quoting) out += '\\';
        out += static_cast<char>(c);
        // Goes on to the next code point of the loop, past the printable test below.
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (is_printable(c)) {
      utf8_append(out, c);
    } else {
      // Even eight hex digits make only 12 characters, so the text and its terminator fit.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    }
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text, true);
  out += '"';
  return out;
}

std::string escape_unprintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string debug_f32(float value) {
  return format_float(value);
}
std::string debug_f64(double value) {
  return format_float(value);
}

}  // namespace quorlith

namespace quorlith {

// Touches only what fails to decode, one U+FFFD per failing byte; control characters and quotes
// pass through, unlike in append_escaped.
std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t len = utf8_decode(text, i, &c);
    if (len == 0) {
      utf8_append(out, 0xFFFD);
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace quorlith

namespace quorlith {

// The opening brace waits for the first field, so a record without fields stays a bare name.
// `value` goes in unquoted and unescaped.
DebugStruct& DebugStruct::field(std::string_view name, std::string_view value) {
  out_ += has_fields_ ? ", " : " { ";
  has_fields_ = true;
  out_ += name;
  out_ += ": ";
  out_ += value;
  return *this;
}

std::string DebugStruct::finish() {
  if (has_fields_) out_ += " }";
  return std::move(out_);
}

std::string DebugStruct::finish_non_exhaustive() {
  // Without fields no brace has been opened yet, so both are written here: "Name { .. }".
  out_ += has_fields_ ? ", .. }" : " { .. }";
  return std::move(out_);
}

DebugTuple& DebugTuple::field(std::string_view value) {
  out_ += has_fields_ ? ", " : "(";
  has_fields_ = true;
  out_ += value;
  return *this;
}

std::string DebugTuple::finish() {
  if (has_fields_) out_ += ')';
  return std::move(out_);
}

std::string debug_wrap(std::string_view name, std::string_view value) {
  std::string out(name);
  out += '(';
  out += value;
  out += ')';
  return out;
}

std::string debug_flavour_marker(std::string_view flavour_type_path) {
  std::string out = "Marker<";
  out += flavour_type_path;
  out += '>';
  return out;
}

namespace detail {

// An empty list gives just the two brackets, such as "[]".
std::string join_debug(std::string_view open, const std::vector<std::string>& items,
                       std::string_view close) {
  std::string out(open);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  out += close;
  return out;
}

}  // namespace detail
}  // namespace quorlith

/*
 * Converts UTF-8 text to its full-width form in one pass over the bytes. At each position a
 * separator is tried first and replaced whole; otherwise a printable ASCII byte is re-encoded as
 * three bytes, and any other byte is copied unchanged.
 */
#include "engine/talk/text/to_zenkaku.h"

namespace quorlith {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

// The byte length of the separator that starts at `at`, or 0.
std::size_t separator_length(std::string_view text, std::size_t at) {
  // Reading past the end gives 0, which matches no continuation byte, so a sequence cut off at the
  // end of the text counts as no separator.
  auto byte = [&](std::size_t k) -> unsigned char {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
  };
  switch (byte(0)) {
    case 0x20:
      return 1;
    case 0xC2:  // U+00A0
      return byte(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;
    case 0xE2:
      if (byte(1) == 0x80) {
        unsigned char b = byte(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return (b >= 0x80 && b <= 0x8A) || b == 0xA8 || b == 0xA9 || b == 0xAF ? 3 : 0;
      }
      return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:                                            // U+3000
      return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace

std::string to_zenkaku(std::string_view text) {
  std::string out;
  // An upper bound: no input byte yields more than three output bytes.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = separator_length(text, i)) {
      out += kIdeographicSpace;
      i += n;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x21 && c <= 0x7E) {
      // U+FF01..U+FF5E: EF BC 81..BF, then EF BD 80..9E
      char32_t full = 0xFEE0 + c;
      // For "!" (0x21) full is 0xFF01, giving EF BC 81; for "~" (0x7E) it is 0xFF5E, giving EF BD
      // 9E.
      out += static_cast<char>(0xEF);
      out += static_cast<char>(0x80 | ((full >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (full & 0x3F));
    } else {
      // Multi-byte characters pass through here byte by byte. In valid UTF-8 their later bytes
      // cannot look like the start of a separator.
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

}  // namespace quorlith

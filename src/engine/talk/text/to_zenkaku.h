#pragma once

// Full-width form of a text: every separator (U+0020, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) becomes U+3000 and every character
// from "!" to "~" the one 0xFEE0 above it ("！" to "～"). Nothing else changes: tabs,
// line feeds and half-width katakana stay as they are.

#include <string>
#include <string_view>

namespace quorlith {

std::string to_zenkaku(std::string_view text);

}  // namespace quorlith

#pragma once

// UTF-8 decoding and encoding shared by the text readers and writers.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlith {

// Length of the well-formed UTF-8 sequence starting at `s[i]` (1 to 4), storing its
// code point in `*out`; 0 for a byte that does not start one (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t utf8_decode(std::string_view s, std::size_t i, char32_t* out);

void utf8_append(std::string& out, char32_t c);

}  // namespace quorlith

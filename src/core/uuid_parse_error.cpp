/*
 * Explains why a text was refused as a UUID. It strips one optional wrapper, scans the rest once
 * for a bad character while noting where the hyphens stand, then judges the hyphen count and the
 * group lengths; the first check that fails gives the message. The text must already have been
 * refused, since a well-formed UUID would get a message too.
 */
#include "core/uuid_parse_error.h"

#include <array>
#include <cstdint>

namespace quorlith {
namespace {

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the UTF-8 sequence starting at `i` (1 for a stray byte).
std::size_t sequence_length(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A lead byte whose sequence would run past the end counts as one byte, which keeps the caller's
  // step inside the text.
  return i + len <= s.size() ? len : 1;
}

}  // namespace

std::string uuid_parse_error(std::string_view text) {
  std::string_view body = text;
  std::size_t offset = 0;
  bool simple = false;
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    offset = 1;
  } else if (text.starts_with(kUrn)) {
    body = text.substr(kUrn.size());
    offset = kUrn.size();
  } else {
    simple = true;
  }

  std::size_t hyphens = 0;
  std::array<std::size_t, 4> group_ends{};
  for (std::size_t i = 0; i < body.size();) {
    auto c = static_cast<unsigned char>(body[i]);
    std::size_t len = sequence_length(body, i);
    if (c == '-') {
      if (hyphens < 4) group_ends[hyphens] = i;
      ++hyphens;
    } else if (len > 1 || !is_hex(c)) {
      // The position is 1-based in the whole text, wrapper included: in `{x}` the `x` has i = 0
      // and offset = 1, so it is reported at 2.
      return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
             "[0-9a-fA-F-], found `" +
             std::string(body.substr(i, len)) + "` at " + std::to_string(i + offset + 1);
    }
    i += len;
  }
  if (hyphens == 0 && simple) {
    return "invalid length: expected length 32 for simple format, found " +
           std::to_string(text.size());
  }
  if (hyphens != 4) return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
  constexpr std::array<std::size_t, 5> kGroupStarts = {0, 9, 14, 19, 24};
  constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // For groups of 8 and 3 digits the hyphens stand at 8 and 12; the second belongs at 14 - 1 =
    // 13, so group 1 is reported with 12 - 9 = 3.
    if (group_ends[g] != kGroupStarts[g + 1] - 1) {
      std::size_t start = g == 0 ? 0 : group_ends[g - 1] + 1;
      return "invalid group length in group " + std::to_string(g) + ": expected " +
             std::to_string(kGroupLengths[g]) + ", found " + std::to_string(group_ends[g] - start);
    }
  }
  // The four hyphens are in place here, so body has at least 24 bytes and the subtraction cannot
  // wrap.
  return "invalid group length in group 4: expected 12, found " +
         std::to_string(body.size() - kGroupStarts[4]);
}

}  // namespace quorlith

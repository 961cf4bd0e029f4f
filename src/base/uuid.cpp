/*
 * Parses, explains, generates and prints UUIDs. parse() recognises a form by its total length and
 * passes the digits to parse_digits(). parse_failure() is a separate, slower walk over a text that
 * parse() refused, and it reports the first fault it meets. new_v4() and to_string() work directly
 * on the 16 bytes.
 */
#include "base/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "base/debug_text.h"
#include "base/error.h"

namespace quorlith {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hex digits, with hyphens exactly at 8-4-4-4-12 when `hyphens` is set.
std::optional<Uuid> parse_digits(std::string_view s, bool hyphens) {
  // The caller must pass 32 characters without hyphens or 36 with them. That bounds the digits to
  // 32, so pos cannot index past the array.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t pos = 0;
  int nibbles = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (s[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(s[i]);
    if (v < 0) return std::nullopt;
    // The high digit comes first: "a7" stores 0x0A, then shifts it to make 0xA7. pos moves on
    // after every second digit.
    bytes[pos] = static_cast<std::uint8_t>((bytes[pos] << 4) | v);
    if (++nibbles % 2 == 0) ++pos;
  }
  if (nibbles != 32) return std::nullopt;
  return Uuid(bytes);
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 36) return parse_digits(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return parse_digits(text.substr(1, 36), true);
  }
  if (text.size() == 45 && text.substr(0, 9) == "urn:uuid:") {
    return parse_digits(text.substr(9), true);
  }
  return std::nullopt;
}

std::string Uuid::parse_failure(std::string_view text) {
  if (utf8_lossy(text) != text) return "non-UTF8 input";
  std::string_view body = text;
  std::size_t offset = 0;
  bool simple = true;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    // Positions are counted in the whole text, so the length of the stripped prefix is added back
    // in the messages.
    offset = 1;
    simple = false;
  } else if (text.substr(0, 9) == "urn:uuid:") {
    body = text.substr(9);
    offset = 9;
    simple = false;
  }
  std::size_t hyphens = 0;
  std::size_t bounds[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto b = static_cast<unsigned char>(body[i]);
    if (b >= 0x80) {
      // The whole character, as it stands in the text.
      std::size_t len = 1;
      // Takes in the continuation bytes, so the message quotes a whole character instead of a
      // broken one.
      while (i + len < body.size() && (static_cast<unsigned char>(body[i + len]) & 0xC0) == 0x80) {
        ++len;
      }
      return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
             "[0-9a-fA-F-], found `" +
             std::string(body.substr(i, len)) + "` at " + std::to_string(i + offset + 1);
    }
    if (b == '-') {
      // Only the first four positions are stored, but all hyphens are counted, so the group count
      // stays right without overrunning the array.
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    } else if (hex_value(body[i]) < 0) {
      return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
             "[0-9a-fA-F-], found `" +
             std::string(1, body[i]) + "` at " + std::to_string(i + offset + 1);
    }
  }
  // Applies to bare text only. A braced text without hyphens falls through and is reported as
  // having one group.
  if (hyphens == 0 && simple) {
    return "invalid length: expected length 32 for simple format, found " +
           std::to_string(text.size());
  }
  if (hyphens != 4) return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
  static constexpr std::size_t kStarts[5] = {0, 9, 14, 19, 24};
  static constexpr std::size_t kLengths[5] = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // Hyphen g must stand just before the start of group g + 1. If the first is at 7 instead of 8,
    // group 0 is reported as expected 8, found 7. Earlier groups have already matched, so the
    // subtraction cannot go below zero.
    if (bounds[g] != kStarts[g + 1] - 1) {
      return "invalid group length in group " + std::to_string(g) + ": expected " +
             std::to_string(kLengths[g]) + ", found " + std::to_string(bounds[g] - kStarts[g]);
    }
  }
  const std::size_t last = text.size() >= kStarts[4] ? text.size() - kStarts[4] : 0;
  return "invalid group length in group 4: expected 12, found " + std::to_string(last);
}

Uuid Uuid::new_v4() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop
  // continues from what is filled.
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      internal_error("the system random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, as version 4
  // requires: 0xAB becomes 0x4B and 0xFF becomes 0xBF. The other 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return Uuid(bytes);
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Four, six, eight and ten bytes are 8, 12, 16 and 20 digits, which gives the 8-4-4-4-12
    // groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0x0F];
  }
  return out;
}

}  // namespace quorlith

/*
 * Converts UUIDs between 16 bytes and text, and makes random ones. Parsing picks the accepted form
 * by total length, strips any wrapper and leaves the digits to one shared routine; malformed text
 * gives nullopt. What to_string writes, lower case with hyphens, parse reads back.
 */
#include "uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "error.h"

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
    // The high digit comes first: "a7" makes 0x0a, then 0xa0 | 7 = 0xa7. Both accepted lengths
    // leave at most 32 digits, so pos stays below 16 here.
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

Uuid Uuid::new_v4() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop goes on
    // from what is filled.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      internal_error("the system random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  // Version 4 goes in the high half of byte 6: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The variant is the top two bits, 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return Uuid(bytes);
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0x0F];
  }
  return out;
}

}  // namespace quorlith

#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlith {

// A 128-bit UUID. Written as 36 lower-case characters in 8-4-4-4-12 groups.
class Uuid {
 public:
  constexpr Uuid() = default;
  constexpr explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // Accepts the hyphenated form, the 32-digit simple form, either in braces or
  // behind "urn:uuid:", in any letter case. Returns nothing for anything else.
  static std::optional<Uuid> parse(std::string_view text);
  // For a text that `parse` refuses, the parser's account of the fault: "invalid length:
  // expected length 32 for simple format, found {}", "invalid character: expected an
  // optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `{}` at {}" (1-based),
  // "invalid group count: expected 5, found {}", "invalid group length in group {}:
  // expected {}, found {}", or "non-UTF8 input".
  static std::string parse_failure(std::string_view text);
  // A random (version 4) UUID from the system random source.
  static Uuid new_v4();

  std::string to_string() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace quorlith

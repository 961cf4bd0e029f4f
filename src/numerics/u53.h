#pragma once

// An unsigned count of at most 2^53 - 1, so that it converts exactly to a 64-bit
// float and to a signed 64-bit integer.

#include <compare>
#include <cstdint>
#include <optional>

namespace quorlith {

class U53 {
 public:
  static constexpr std::uint64_t kMax = (std::uint64_t{1} << 53) - 1;

  constexpr U53() = default;
  static constexpr std::optional<U53> make(std::uint64_t value) {
    if (value > kMax) return std::nullopt;
    return U53(value);
  }

  constexpr std::uint64_t get() const { return value_; }
  // Throws InternalError "this is 53-bit" if the invariant were ever broken.
  std::int64_t to_i64() const;
  constexpr double to_f64() const { return static_cast<double>(value_); }

  friend constexpr auto operator<=>(U53, U53) = default;

 private:
  constexpr explicit U53(std::uint64_t value) : value_(value) {}
  std::uint64_t value_ = 0;
};

}  // namespace quorlith

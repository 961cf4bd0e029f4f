#pragma once

// The output sampling rate: a non-zero multiple of 24000 in 32 bits.

#include <compare>
#include <cstdint>

#include "base/result.h"

namespace quorlith {

inline constexpr std::uint32_t kBaseSamplingRate = 24000;

class SamplingRate {
 public:
  constexpr SamplingRate() = default;  // 24000

  // The rate, or InvalidQueryError { "サンプリングレート", the rate,
  // IsNotMultipleOfBaseSamplingRate } as an InvalidQuery error.
  static Result<SamplingRate> make(std::uint32_t rate);
  // Nothing for a rate that is zero or not a multiple of 24000.
  static constexpr bool is_valid(std::uint32_t rate) {
    return rate != 0 && rate % kBaseSamplingRate == 0;
  }

  constexpr std::uint32_t get() const { return value_; }

  friend constexpr auto operator<=>(SamplingRate, SamplingRate) = default;

 private:
  constexpr explicit SamplingRate(std::uint32_t value) : value_(value) {}
  std::uint32_t value_ = kBaseSamplingRate;
};

}  // namespace quorlith

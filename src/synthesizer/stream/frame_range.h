#pragma once

// A range of frames of an audio feature, end exclusive.

#include <compare>
#include <cstdint>

namespace quorlith {

struct FrameRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  std::uint64_t size() const { return end - start; }
  friend constexpr bool operator==(const FrameRange&, const FrameRange&) = default;
};

}  // namespace quorlith

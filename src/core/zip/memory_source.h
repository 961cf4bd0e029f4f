/*
 * Copies bytes out of a borrowed span from position_, which seek may set to any value, even past
 * the end.
 */
#pragma once

// A ByteSource over bytes in memory (borrowed: they must outlive the source).

#include <algorithm>
#include <cstring>

#include "core/zip/byte_source.h"

namespace quorlith::zip {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  CauseOr<std::size_t> read(std::span<std::uint8_t> out) override {
    std::size_t n = 0;
    // Tested before the subtraction, which would wrap for a position past the end; there n stays
    // 0, meaning end of file.
    if (position_ < bytes_.size()) {
      // With 10 bytes and position_ at 8, a 4-byte read copies 2.
      n = std::min<std::uint64_t>(out.size(), bytes_.size() - position_);
      std::memcpy(out.data(), bytes_.data() + position_, n);
    }
    position_ += n;
    return n;
  }
  CauseOr<void> seek(std::uint64_t position) override {
    position_ = position;
    return {};
  }
  CauseOr<std::uint64_t> length() override { return std::uint64_t{bytes_.size()}; }
  std::string debug() const override {
    return "MemorySource { len: " + std::to_string(bytes_.size()) + " }";
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace quorlith::zip

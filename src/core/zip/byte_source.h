#pragma once

// The seekable, read-only byte source a ZIP reader reads an archive through.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace quorlith::zip {

// Every operation fails with the I/O failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `out.size()` bytes at the current position: the count, 0 at end of file.
  virtual CauseOr<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // Moves to an absolute position; a position beyond the end reads as end of file.
  virtual CauseOr<void> seek(std::uint64_t position) = 0;
  // The source's current length in bytes.
  virtual CauseOr<std::uint64_t> length() = 0;
  virtual std::string debug() const = 0;
};

}  // namespace quorlith::zip

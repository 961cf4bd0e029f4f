#pragma once

// The seekable, read-only byte source a ZIP reader reads an archive through.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "error.h"

namespace quorlith::zip {

// Every operation returns nullptr on success, else the I/O failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `out.size()` bytes at the current position; `*count == 0` means end of file.
  virtual Cause read(std::span<std::uint8_t> out, std::size_t* count) = 0;
  // Moves to an absolute position; a position beyond the end reads as end of file.
  virtual Cause seek(std::uint64_t position) = 0;
  // The source's current length in bytes.
  virtual Cause length(std::uint64_t* length) = 0;
  virtual std::string debug() const = 0;
};

}  // namespace quorlith::zip

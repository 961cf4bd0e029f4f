#pragma once

// An 8 KiB read buffer in front of a ByteSource, with the reads a ZIP reader needs;
// reads of at least the buffer's size go straight to the source.
// I/O failures come back as ZIP reader errors ("an upstream reader returned an error: ...").

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/zip/byte_source.h"

namespace quorlith::zip {

inline constexpr std::size_t kReadBufferSize = 8192;

class BufferedSource {
 public:
  explicit BufferedSource(ByteSource& source) : source_(source) {}
  BufferedSource(const BufferedSource&) = delete;
  BufferedSource& operator=(const BufferedSource&) = delete;

  CauseOr<void> seek(std::uint64_t position);
  CauseOr<void> skip(std::uint64_t count);
  // Up to `out.size()` bytes, the count read; fewer only at the end of the file.
  CauseOr<std::size_t> read_some(std::span<std::uint8_t> out);
  // Exactly `out.size()` bytes, or "unexpected end of file".
  CauseOr<void> read_exact(std::span<std::uint8_t> out);
  std::uint64_t position() const { return position_; }

 private:
  // Reads from the source at `position_`, moving there first if need be.
  CauseOr<std::size_t> read_source(std::span<std::uint8_t> out);
  CauseOr<void> fill();

  ByteSource& source_;
  std::array<std::uint8_t, kReadBufferSize> buffer_{};
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;       // logical position: just past the last byte handed out
  bool at_source_position_ = false;  // the source stands at position_ + (end_ - begin_)
};

// Little-endian field readers over a fixed header.
inline std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

}  // namespace quorlith::zip

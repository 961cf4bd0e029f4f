#pragma once

// A file opened read-only for positioned reads. Other openers may read, write or delete
// the file meanwhile. Reads go through pread, so the descriptor's own offset is never
// used: the file keeps the logical position itself (just past the last byte the reader
// received), and a seek relative to the current position counts from there.
//
//   auto file = RoFile::open(path);
//   if (!file) return wrap(file.error());
//   file->seek(RoFile::Whence::End, -22);
//   file->read(buffer, 22);
//
// `read_at` and `size` are thread-safe; the cursor operations serve one reader at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "asyncs/os_error.h"
#include "base/result.h"

namespace quorlith::asyncs {

class RoFile {
 public:
  enum class Whence : std::uint8_t { Start, Current, End };

  static CauseOr<RoFile> open(const std::string& path);

  RoFile(RoFile&& other) noexcept;
  RoFile& operator=(RoFile&& other) noexcept;
  RoFile(const RoFile&) = delete;
  RoFile& operator=(const RoFile&) = delete;
  ~RoFile();

  // Up to `size` bytes at `offset`; fewer only at the end of the file (0 there).
  CauseOr<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Fills as much of `buffer` as the file has from the position; 0 at the end.
  CauseOr<std::size_t> read(void* buffer, std::size_t size);
  // The new absolute position. A position before the start is an error.
  CauseOr<std::uint64_t> seek(Whence whence, std::int64_t offset);
  std::uint64_t position() const { return position_; }
  CauseOr<std::uint64_t> size() const;

  // Closes now; later calls fail. Closing twice is harmless.
  CauseOr<void> close();

 private:
  explicit RoFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t position_ = 0;
};

// Whole-file helpers. Written once; the flavours decide where they run.
CauseOr<std::string> read_file(const std::string& path);
// Creates or truncates.
CauseOr<void> write_file(const std::string& path, std::string_view bytes);

}  // namespace quorlith::asyncs

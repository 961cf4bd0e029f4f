/*
 * Serves reads out of a buffer and goes to the source only when that buffer is empty. seek, and a
 * skip longer than the buffered bytes, only drop the buffer and record the new position; the
 * source itself moves at the next read_source, so a failing seek surfaces from the read that
 * follows. read_exact is built on read_some, which moves position_ along with the bytes it hands
 * out.
 */
#include "core/zip/buffered_source.h"

#include <algorithm>
#include <cstring>

#include "core/zip/io_error.h"
#include "core/zip/zip_error.h"

namespace quorlith::zip {

CauseOr<void> BufferedSource::seek(std::uint64_t position) {
  begin_ = end_ = 0;
  position_ = position;
  at_source_position_ = false;
  return {};
}

CauseOr<void> BufferedSource::skip(std::uint64_t count) {
  std::size_t buffered = end_ - begin_;
  if (count <= buffered) {
    // Skipping exactly what is buffered leaves begin_ == end_ with the source still in step, so
    // the next read refills without a seek.
    begin_ += count;
    position_ += count;
    return {};
  }
  // Saturate: a position past 2^64 reads as end of file like any other beyond the end.
  std::uint64_t target = position_ + count < position_ ? UINT64_MAX : position_ + count;
  return seek(target);
}

CauseOr<std::size_t> BufferedSource::read_source(std::span<std::uint8_t> out) {
  if (!at_source_position_) {
    if (CauseOr<void> sought = source_.seek(position_); !sought) {
      return ZipError::upstream(std::move(sought).error());
    }
    at_source_position_ = true;
  }
  CauseOr<std::size_t> count = source_.read(out);
  if (!count) {
    // After a failed read the source may stand anywhere, so the next attempt seeks to position_
    // again.
    at_source_position_ = false;
    return ZipError::upstream(std::move(count).error());
  }
  return *count;
}

// Needs an empty buffer: only then is position_ the place where the source has to read.
CauseOr<void> BufferedSource::fill() {
  QL_TRY_ASSIGN(const std::size_t count, read_source(buffer_));
  begin_ = 0;
  end_ = count;
  return {};
}

CauseOr<std::size_t> BufferedSource::read_some(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (begin_ == end_) {
      if (out.size() - done >= buffer_.size()) {
        // A large read goes straight to the source, not through the buffer.
        QL_TRY_ASSIGN(const std::size_t n, read_source(out.subspan(done)));
        if (n == 0) break;
        done += n;
        position_ += n;
        continue;
      }
      QL_TRY(fill());
      if (end_ == 0) break;
    }
    std::size_t n = std::min(end_ - begin_, out.size() - done);
    std::memcpy(out.data() + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
    position_ += n;
  }
  return done;
}

CauseOr<void> BufferedSource::read_exact(std::span<std::uint8_t> out) {
  QL_TRY_ASSIGN(const std::size_t count, read_some(out));
  if (count < out.size()) return ZipError::upstream(unexpected_eof());
  return {};
}

}  // namespace quorlith::zip

#include "core/zip/buffered_source.h"

#include <algorithm>
#include <cstring>

#include "core/zip/io_error.h"
#include "core/zip/zip_error.h"

namespace quorlith::zip {

Cause BufferedSource::seek(std::uint64_t position) {
  begin_ = end_ = 0;
  position_ = position;
  at_source_position_ = false;
  return nullptr;
}

Cause BufferedSource::skip(std::uint64_t count) {
  std::size_t buffered = end_ - begin_;
  if (count <= buffered) {
    begin_ += count;
    position_ += count;
    return nullptr;
  }
  // Saturate: a position past 2^64 reads as end of file like any other beyond the end.
  std::uint64_t target = position_ + count < position_ ? UINT64_MAX : position_ + count;
  return seek(target);
}

Cause BufferedSource::fill() {
  if (!at_source_position_) {
    if (Cause e = source_.seek(position_)) return ZipError::upstream(std::move(e));
    at_source_position_ = true;
  }
  std::size_t count = 0;
  if (Cause e = source_.read(buffer_, &count)) {
    at_source_position_ = false;
    return ZipError::upstream(std::move(e));
  }
  begin_ = 0;
  end_ = count;
  return nullptr;
}

Cause BufferedSource::read_some(std::span<std::uint8_t> out, std::size_t* count) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (begin_ == end_) {
      if (Cause e = fill()) return e;
      if (end_ == 0) break;
    }
    std::size_t n = std::min(end_ - begin_, out.size() - done);
    std::memcpy(out.data() + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
    position_ += n;
  }
  *count = done;
  return nullptr;
}

Cause BufferedSource::read_exact(std::span<std::uint8_t> out) {
  std::size_t count = 0;
  if (Cause e = read_some(out, &count)) return e;
  if (count < out.size()) return ZipError::upstream(unexpected_eof());
  return nullptr;
}

}  // namespace quorlith::zip

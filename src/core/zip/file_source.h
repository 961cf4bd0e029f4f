#pragma once

// A ByteSource over a file opened read-only (asyncs::RoFile): others may read, write or
// delete the file meanwhile. Closed when destroyed.

#include <memory>
#include <string>

#include "asyncs/ro_file.h"
#include "core/zip/byte_source.h"

namespace quorlith::zip {

class FileSource final : public ByteSource {
 public:
  // Opens `path` as given (neither resolved nor normalised); a directory is refused like
  // a missing file, with the system's own error ("Is a directory (os error 21)").
  static Cause open(const std::string& path, std::unique_ptr<FileSource>* out);
  explicit FileSource(asyncs::RoFile file) : file_(std::move(file)) {}

  Cause read(std::span<std::uint8_t> out, std::size_t* count) override;
  Cause seek(std::uint64_t position) override;
  Cause length(std::uint64_t* length) override;
  // `File { read: true, write: false }`.
  std::string debug() const override;

 private:
  asyncs::RoFile file_;
  std::uint64_t position_ = 0;
};

}  // namespace quorlith::zip

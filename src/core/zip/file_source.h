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
  static CauseOr<std::unique_ptr<FileSource>> open(const std::string& path);
  explicit FileSource(asyncs::RoFile file) : file_(std::move(file)) {}

  CauseOr<std::size_t> read(std::span<std::uint8_t> out) override;
  CauseOr<void> seek(std::uint64_t position) override;
  CauseOr<std::uint64_t> length() override;
  // `File { read: true, write: false }`.
  std::string debug() const override;

 private:
  asyncs::RoFile file_;
  std::uint64_t position_ = 0;
};

}  // namespace quorlith::zip

#pragma once

// A ByteSource over an operating-system file opened read-only. Others may read, write or
// delete the file meanwhile. Closed when destroyed.

#include <memory>
#include <string>

#include "core/zip/byte_source.h"

namespace quorlith::zip {

class FileSource final : public ByteSource {
 public:
  // Opens `path` as given (neither resolved nor normalised). A directory is refused as
  // the operating system refuses a missing file, with its own error ("Is a directory"),
  // and a path holding a NUL byte is refused rather than cut short.
  static Cause open(const std::string& path, std::unique_ptr<FileSource>* out);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  Cause read(std::span<std::uint8_t> out, std::size_t* count) override;
  Cause seek(std::uint64_t position) override;
  Cause length(std::uint64_t* length) override;
  // `File { fd: 3, read: true, write: false }`.
  std::string debug() const override;

 private:
  explicit FileSource(int fd) : fd_(fd) {}
  int fd_;
  std::uint64_t position_ = 0;
};

}  // namespace quorlith::zip

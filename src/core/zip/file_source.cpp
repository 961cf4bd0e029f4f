#include "core/zip/file_source.h"

namespace quorlith::zip {

Cause FileSource::open(const std::string& path, std::unique_ptr<FileSource>* out) {
  CauseOr<asyncs::RoFile> file = asyncs::RoFile::open(path);
  if (!file) return file.error();
  *out = std::make_unique<FileSource>(std::move(*file));
  return nullptr;
}

Cause FileSource::read(std::span<std::uint8_t> out, std::size_t* count) {
  CauseOr<std::size_t> n = file_.read_at(position_, out.data(), out.size());
  if (!n) return n.error();
  position_ += *n;
  *count = *n;
  return nullptr;
}

Cause FileSource::seek(std::uint64_t position) {
  position_ = position;
  return nullptr;
}

Cause FileSource::length(std::uint64_t* length) {
  CauseOr<std::uint64_t> size = file_.size();
  if (!size) return size.error();
  *length = *size;
  return nullptr;
}

std::string FileSource::debug() const {
  return "File { read: true, write: false }";
}

}  // namespace quorlith::zip

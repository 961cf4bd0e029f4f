/*
 * Reads at an explicit offset kept in position_, so seek does not touch the file and cannot fail,
 * even for a position past the end.
 */
#include "core/zip/file_source.h"

namespace quorlith::zip {

CauseOr<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  QL_TRY_ASSIGN(asyncs::RoFile file, asyncs::RoFile::open(path));
  return std::make_unique<FileSource>(std::move(file));
}

CauseOr<std::size_t> FileSource::read(std::span<std::uint8_t> out) {
  QL_TRY_ASSIGN(const std::size_t n, file_.read_at(position_, out.data(), out.size()));
  // Advances by the count actually read; a failed read has already returned and leaves position_
  // unchanged.
  position_ += n;
  return n;
}

CauseOr<void> FileSource::seek(std::uint64_t position) {
  position_ = position;
  return {};
}

CauseOr<std::uint64_t> FileSource::length() {
  return file_.size();
}

std::string FileSource::debug() const {
  return "File { read: true, write: false }";
}

}  // namespace quorlith::zip

#include "core/zip/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/zip/io_error.h"

namespace quorlith::zip {

Cause FileSource::open(const std::string& path, std::unique_ptr<FileSource>* out) {
  // The system would stop at the NUL and open another file.
  if (path.find('\0') != std::string::npos) {
    return make_cause("file name contained an unexpected NUL byte", nullptr,
                      "Custom { kind: InvalidInput, error: \"file name contained an unexpected "
                      "NUL byte\" }");
  }
  // Non-blocking, so that a FIFO cannot hang the open; no effect on regular files.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  // Owned from here on, so that every failure below closes it.
  std::unique_ptr<FileSource> file(new FileSource(fd));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return os_error(errno);
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  *out = std::move(file);
  return nullptr;
}

FileSource::~FileSource() {
  ::close(fd_);
}

Cause FileSource::read(std::span<std::uint8_t> out, std::size_t* count) {
  *count = 0;
  if (out.empty() || position_ > static_cast<std::uint64_t>(LLONG_MAX)) return nullptr;
  for (;;) {
    ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(position_));
    if (n >= 0) {
      position_ += static_cast<std::uint64_t>(n);
      *count = static_cast<std::size_t>(n);
      return nullptr;
    }
    if (errno != EINTR) return os_error(errno);
  }
}

Cause FileSource::seek(std::uint64_t position) {
  position_ = position;
  return nullptr;
}

Cause FileSource::length(std::uint64_t* length) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return os_error(errno);
  *length = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return nullptr;
}

std::string FileSource::debug() const {
  return "File { fd: " + std::to_string(fd_) + ", read: true, write: false }";
}

}  // namespace quorlith::zip

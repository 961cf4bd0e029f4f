/*
 * Wraps POSIX descriptors for positioned reads and whole-file transfers, reporting failures as
 * causes built from errno values. A RoFile owns its descriptor, and -1 marks one that was closed
 * or moved from. read and seek share position_, which the kernel never sees, while read_at takes
 * its offset from the caller and leaves position_ alone. read_file repeats read until it yields 0
 * bytes; write_file uses a descriptor of its own.
 */
#include "asyncs/ro_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace quorlith::asyncs {

Cause os_error(int errno_value) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be in `buf`.
  const char* text = strerror_r(errno_value, buf, sizeof buf);
  return make_cause(std::string(text) + " (os error " + std::to_string(errno_value) + ")");
}

CauseOr<RoFile> RoFile::open(const std::string& path) {
  // c_str() ends at the first NUL for the system call, so "a\0b" would open "a" instead.
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  struct stat st;
  // A read-only open succeeds on a directory, so it is refused here instead of at the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return os_error(EISDIR);
  }
  return RoFile(fd);
}

RoFile::RoFile(RoFile&& other) noexcept : fd_(other.fd_), position_(other.position_) {
  other.fd_ = -1;
}

RoFile& RoFile::operator=(RoFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    position_ = other.position_;
    other.fd_ = -1;
  }
  return *this;
}

RoFile::~RoFile() {
  if (fd_ >= 0) ::close(fd_);
}

CauseOr<std::size_t> RoFile::read_at(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (fd_ < 0) return os_error(EBADF);
  // pread cannot express such an offset; it counts as past the end, giving 0 bytes and no error.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::size_t{0};
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < size) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

CauseOr<std::size_t> RoFile::read(void* buffer, std::size_t size) {
  CauseOr<std::size_t> n = read_at(position_, buffer, size);
  // After an error the position stays put, even if part of the buffer was already filled.
  if (n) position_ += *n;
  return n;
}

CauseOr<std::uint64_t> RoFile::size() const {
  if (fd_ < 0) return os_error(EBADF);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

CauseOr<std::uint64_t> RoFile::seek(Whence whence, std::int64_t offset) {
  std::uint64_t base = 0;
  switch (whence) {
    case Whence::Start:
      break;
    case Whence::Current:
      base = position_;
      break;
    case Whence::End: {
      CauseOr<std::uint64_t> end = size();
      if (!end) return end.error();
      base = *end;
      break;
    }
  }
  std::uint64_t target;
  if (offset < 0) {
    // Negating the smallest int64 directly would overflow. For -22 this gives 21 + 1 = 22, so a
    // base of 100 leads to 78.
    const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
    if (back > base) return os_error(EINVAL);
    target = base - back;
  } else {
    target = base + static_cast<std::uint64_t>(offset);
    // An unsigned sum that wrapped is smaller than its base. Targets past the end are accepted.
    if (target < base) return os_error(EINVAL);
  }
  position_ = target;
  return target;
}

CauseOr<void> RoFile::close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared first, so the destructor cannot close a number that another file may have received
  // since.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
  return {};
}

CauseOr<std::string> read_file(const std::string& path) {
  CauseOr<RoFile> file = RoFile::open(path);
  if (!file) return file.error();
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    CauseOr<std::size_t> n = file->read(chunk, sizeof chunk);
    if (!n) return n.error();
    if (*n == 0) break;
    bytes.append(chunk, *n);
  }
  return bytes;
}

CauseOr<void> write_file(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return os_error(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
  return {};
}

}  // namespace quorlith::asyncs

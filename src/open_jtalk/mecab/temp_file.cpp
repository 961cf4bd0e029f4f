/*
 * Creates, fills and removes temporary files tied to an object's lifetime. A non-empty path means
 * ownership: create() sets it, moves transfer it, and the destructor unlinks it. The descriptor is
 * not kept, so write() reopens the file by path each time.
 */
#include "open_jtalk/mecab/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "asyncs/os_error.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {
namespace {

std::string temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') return "/tmp";
  return dir;
}

// Closes `fd`, retrying nothing: after EINTR the descriptor is gone on Linux.
bool close_fd(int fd) {
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace

Cause system_error_cause(std::string what, int error_number) {
  return make_cause(std::move(what), asyncs::os_error(error_number));
}

Result<TempFile> TempFile::create(std::string_view prefix, std::string_view suffix) {
  std::string pattern = temp_directory();
  pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  pattern += suffix;
  // mkostemps() replaces the six X characters in place, so it needs a writable, NUL-terminated
  // copy; `pattern` stays intact for the error message. The suffix length tells it where the X
  // characters end.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    return Error(errors::UseUserDict{
        system_error_cause("failed to create a temporary file `" + pattern + "`", errno)});
  }
  // Owned from here on, so a failed close still removes the file.
  TempFile file(std::string(name.data()));
  if (!close_fd(fd)) {
    return Error(
        errors::UseUserDict{system_error_cause("failed to close `" + file.path() + "`", errno)});
  }
  return file;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  // Without this test, self-assignment would delete the file it is meant to keep.
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    // A moved-from string has no guaranteed content; clearing it stops `other` from unlinking the
    // file too.
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<void> TempFile::write(std::string_view bytes) const {
  auto fail = [&](int error_number) {
    return Error(errors::UseUserDict{
        system_error_cause("failed to write to file `" + path_ + "`", error_number)});
  };
  // Without O_CREAT, a file that has vanished is an error and is not recreated; O_NOFOLLOW refuses
  // a symbolic link in its place.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because closing may overwrite errno.
      const int error_number = errno;
      close_fd(fd);
      return fail(error_number);
    }
    // A write may take only part of the data: if 4 of 10 bytes go out, the loop continues with the
    // other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!close_fd(fd)) return fail(errno);
  return ok();
}

}  // namespace quorlith

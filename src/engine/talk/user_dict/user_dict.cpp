#include "engine/talk/user_dict/user_dict.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "asyncs/os_error.h"
#include "base/debug_text.h"
#include "base/ids_debug.h"
#include "engine/talk/user_dict/dict_json.h"
#include "engine/talk/user_dict/user_dict_csv.h"
#include "engine/talk/user_dict/user_dict_error.h"

namespace quorlith {
namespace {

Error save_error(const std::string& path, int error_number) {
  return errors::SaveUserDict{
      make_cause("failed to write to file `" + path + "`", asyncs::os_error(error_number))};
}

Error load_error(const std::string& path, int error_number) {
  return errors::LoadUserDict{
      make_cause("failed to read from file `" + path + "`", asyncs::os_error(error_number))};
}

// The process's file mode creation mask, read without changing it.
mode_t current_umask() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// The file a save replaces: the target of a symbolic link, else the path itself.
std::string save_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved) return resolved.get();
  }
  return path;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Uuid UserDict::add_word(UserDictWord word) {
  const Uuid id = Uuid::new_v4();
  std::lock_guard lock(mutex_);
  words_.insert_or_assign(id, std::move(word));
  return id;
}

Result<void> UserDict::update_word(const Uuid& id, UserDictWord word) {
  std::lock_guard lock(mutex_);
  UserDictWord* present = words_.find(id);
  if (present == nullptr) return Error(errors::WordNotFound{id});
  *present = std::move(word);
  return ok();
}

Result<UserDictWord> UserDict::remove_word(const Uuid& id) {
  std::lock_guard lock(mutex_);
  std::optional<UserDictWord> word = words_.erase(id);
  if (!word) return Error(errors::WordNotFound{id});
  return std::move(*word);
}

void UserDict::import_dict(const UserDict& other) {
  if (&other == this) return;
  // A copy taken under the other's lock, merged under ours: two dictionaries importing
  // each other at once never wait for each other.
  merge(other.to_dict());
}

void UserDict::merge(const UserDictWordMap& words) {
  std::lock_guard lock(mutex_);
  // Merged into a copy, so that running out of memory half-way changes nothing.
  UserDictWordMap merged = words_;
  for (const auto& [id, word] : words) merged.insert_or_assign(id, word);
  words_ = std::move(merged);
}

UserDictWordMap UserDict::to_dict() const {
  std::lock_guard lock(mutex_);
  return words_;
}

std::string UserDict::serialize() const {
  std::lock_guard lock(mutex_);
  return serialize_user_dict_words(words_);
}

Result<std::string> UserDict::to_mecab_csv() const {
  std::lock_guard lock(mutex_);
  return user_dict_to_mecab_csv(words_);
}

Result<void> UserDict::save(const std::string& path) const {
  return write_user_dict_file(path, serialize());
}

Result<void> UserDict::load(const std::string& path) {
  QL_TRY_ASSIGN(UserDictWordMap words, read_user_dict_file(path));
  merge(words);
  return ok();
}

std::string debug_text(const UserDict& dict, std::string_view marker) {
  const std::string words = debug_mutex(dict.mutex_, false, [&] { return debug_map(dict.words_); });
  return debug_wrap("UserDict",
                    DebugStruct("Inner").field("words", words).field("_marker", marker).finish());
}

Result<void> write_user_dict_file(const std::string& path, std::string_view text) {
  // A NUL would cut the name short: another file than the one given.
  if (path.find('\0') != std::string::npos) return save_error(path, EINVAL);
  // The text goes to a new file beside the target, which then replaces the target in
  // one step: a failure at any point leaves the earlier file as it was.
  const std::string target = save_target(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string pattern = dir + (dir.back() == '/' ? "" : "/") + ".ql_user_dict.XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return save_error(path, errno);

  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                          ? (st.st_mode & 07777)
                          : (0666 & ~current_umask());
  ::fchmod(fd, mode);  // a file that keeps mode 0600 is still a saved file

  int error_number = 0;
  if (!write_all(fd, text) || ::fsync(fd) != 0) error_number = errno;
  if (::close(fd) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number == 0 && ::rename(temp.data(), target.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    ::unlink(temp.data());
    return save_error(path, error_number);
  }
  return ok();
}

Result<UserDictWordMap> read_user_dict_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return load_error(path, EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return load_error(path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return load_error(path, errno);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return deserialize_user_dict(text);
}

}  // namespace quorlith

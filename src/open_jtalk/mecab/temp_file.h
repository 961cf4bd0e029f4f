#pragma once

// A file of our own in the system's temporary directory, removed with the object.

#include <string>
#include <string_view>

#include "base/result.h"

namespace quorlith {

class TempFile {
 public:
  // Creates a new, empty file exclusively under a unique name ("{prefix}XXXXXX{suffix}"
  // in $TMPDIR, else /tmp) and closes it. Fails with the system error as a cause.
  static Result<TempFile> create(std::string_view prefix, std::string_view suffix);

  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Removes the file; a failed removal is ignored.
  ~TempFile();

  const std::string& path() const { return path_; }

  // Replaces the file's content with `bytes`. Fails with the system error as a cause.
  Result<void> write(std::string_view bytes) const;

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// `what` over the operating-system error ("No such file or directory (os error 2)").
Cause system_error_cause(std::string what, int error_number);

}  // namespace quorlith

/*
 * Swaps file descriptor 2 for a temporary file and later swaps it back. The constructor does the
 * first half and Finish() the second; the destructor calls Finish() too, and finished_ keeps the
 * restoring from happening twice.
 */
#include "support/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorlith::testing {

StderrCapture::StderrCapture() {
  // Text buffered earlier belongs to the old target.
  std::fflush(stderr);
  const char* tmp = std::getenv("TMPDIR");
  std::string path =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorlith-stderr-XXXXXX";
  capture_fd_ = mkstemp(path.data());
  if (capture_fd_ < 0) throw std::runtime_error("StderrCapture: cannot create " + path);
  // The open descriptor keeps the unlinked file usable.
  unlink(path.c_str());
  saved_fd_ = dup(STDERR_FILENO);
  if (saved_fd_ < 0 || dup2(capture_fd_, STDERR_FILENO) < 0) {
    close(capture_fd_);
    if (saved_fd_ >= 0) close(saved_fd_);
    throw std::runtime_error("StderrCapture: cannot redirect standard error");
  }
}

StderrCapture::~StderrCapture() {
  Finish();
}

std::string StderrCapture::Finish() {
  if (finished_) return text_;
  finished_ = true;
  std::fflush(stderr);
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
  // Both descriptors share one offset, which the writes have moved.
  if (lseek(capture_fd_, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(capture_fd_, buffer, sizeof buffer)) > 0) {
      text_.append(buffer, static_cast<size_t>(n));
    }
  }
  close(capture_fd_);
  return text_;
}

}  // namespace quorlith::testing

#pragma once

#include <string>

namespace quorlith::testing {

// Redirects the process's standard error stream (file descriptor 2) into a
// temporary file from construction until Finish() or destruction, so tests can
// check what C code printed with fprintf(stderr, ...).
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores standard error and returns everything written while capturing.
  // Later calls return the same text.
  std::string Finish();

 private:
  int saved_fd_ = -1;
  int capture_fd_ = -1;
  bool finished_ = false;
  std::string text_;
};

// Runs fn with standard error captured and returns what it printed.
template <typename Fn>
std::string CaptureStderr(Fn&& fn) {
  StderrCapture capture;
  fn();
  return capture.Finish();
}

}  // namespace quorlith::testing

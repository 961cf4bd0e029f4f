#pragma once

// A size computed from outside data that cannot be allocated, found before anything
// is: still a std::bad_alloc (the Python layer raises MemoryError for it), but one
// whose what() names what did not fit.

#include <new>
#include <stdexcept>
#include <string>

namespace quorlith {

class SizeOverflow : public std::bad_alloc {
 public:
  explicit SizeOverflow(const std::string& message) : message_(message) {}
  const char* what() const noexcept override { return message_.what(); }

 private:
  std::runtime_error message_;  // copied without throwing
};

}  // namespace quorlith

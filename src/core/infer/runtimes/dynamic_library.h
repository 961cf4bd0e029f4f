#pragma once

// A shared library opened by file name (dlopen on Linux). A bare file name is
// searched for in the system's standard order; a path is used as given.

#include <string>

#include "base/result.h"

namespace quorlith {

class DynamicLibrary {
 public:
  static CauseOr<DynamicLibrary> open(const std::string& filename);

  DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
  }
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // The symbol's address, or the loader's error.
  CauseOr<void*> symbol(const char* name) const;
  void* handle() const { return handle_; }
  // "Library@0x… from \"/path/lib.so\"" (the path when the loader can tell it).
  std::string description() const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace quorlith

#pragma once

// Outcome of a file operation: a value, or the operating system's failure as a cause
// object ("No such file or directory (os error 2)") that callers wrap into their Error.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "error.h"

namespace quorlith::asyncs {

// The failure of `errno_value`: its description followed by " (os error N)".
Cause os_error(int errno_value);

template <class T>
class [[nodiscard]] IoResult {
 public:
  IoResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  IoResult(Cause cause) : state_(std::in_place_index<1>, std::move(cause)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Cause& cause() const { return std::get<1>(state_); }

 private:
  std::variant<T, Cause> state_;
};

template <>
class [[nodiscard]] IoResult<void> {
 public:
  IoResult() = default;
  IoResult(Cause cause) : cause_(std::move(cause)) {}  // NOLINT
  bool ok() const { return cause_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Cause& cause() const { return cause_; }

 private:
  Cause cause_;
};

}  // namespace quorlith::asyncs

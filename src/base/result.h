#pragma once

// Result<T>: a value or an Error. Every fallible core operation returns one.
//
//   Result<AudioQuery> q = read_audio_query(text);
//   if (!q) return q.error();          // Error converts to any Result<U>
//   use(*q);
//
// QL_TRY(expr) returns the error of a failed Result from the enclosing function;
// QL_TRY_ASSIGN(decl, expr) also binds the value on success.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.h"

namespace quorlith {

// A value or a failure of type E. Result<T> fails with an Error; the layers below
// the public operations fail with a bare Cause (CauseOr<T>) that their caller wraps
// into an Error of its own kind.
template <class T, class E>
class [[nodiscard]] BasicResult {
 public:
  using value_type = T;
  using error_type = E;

  BasicResult(const T& value) : state_(std::in_place_index<0>, value) {}        // NOLINT
  BasicResult(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  BasicResult(E error) : state_(std::in_place_index<1>, std::move(error)) {}    // NOLINT
  // The value made in place from `args`.
  template <class... Args>
  explicit BasicResult(std::in_place_t, Args&&... args)
      : state_(std::in_place_index<0>, std::forward<Args>(args)...) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, E> &&
           !std::is_same_v<std::remove_cvref_t<U>, BasicResult>) BasicResult(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] BasicResult<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  BasicResult() = default;
  // A null Cause is no failure.
  BasicResult(E error) {  // NOLINT
    if constexpr (std::is_same_v<E, Cause>) {
      if (error == nullptr) return;
    }
    error_.emplace(std::move(error));
  }

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  void value() const {}

  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

template <class T>
using Result = BasicResult<T, Error>;
template <class T>
using CauseOr = BasicResult<T, Cause>;

inline Result<void> ok() {
  return {};
}

}  // namespace quorlith

#define QL_CONCAT_INNER(a, b) a##b
#define QL_CONCAT(a, b) QL_CONCAT_INNER(a, b)

#define QL_TRY(expr)                                               \
  do {                                                             \
    auto&& ql_try_result_ = (expr);                                \
    if (!ql_try_result_) return std::move(ql_try_result_).error(); \
  } while (0)

#define QL_TRY_ASSIGN_IMPL(tmp, decl, expr) \
  auto&& tmp = (expr);                      \
  if (!tmp) return std::move(tmp).error();  \
  decl = std::move(tmp).value()

#define QL_TRY_ASSIGN(decl, expr) QL_TRY_ASSIGN_IMPL(QL_CONCAT(ql_try_, __LINE__), decl, expr)

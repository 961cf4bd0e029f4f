#pragma once

// CauseOr<T>: a value or a Cause. The inference layers below the synthesizer
// report failures as causes; the caller wraps them into an Error of its kind
// (LoadModel, RunModel, ...). Works with QL_TRY and QL_TRY_ASSIGN.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "error.h"

namespace quorlith {

template <class T>
class [[nodiscard]] CauseOr {
 public:
  CauseOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  CauseOr(Cause cause) : state_(std::in_place_index<1>, std::move(cause)) {}  // NOLINT
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Cause> &&
           !std::is_same_v<std::remove_cvref_t<U>, CauseOr>) CauseOr(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Cause& error() const& { return std::get<1>(state_); }
  Cause&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Cause> state_;
};

template <>
class [[nodiscard]] CauseOr<void> {
 public:
  CauseOr() = default;
  CauseOr(Cause cause) : cause_(std::move(cause)) {}  // NOLINT

  bool ok() const noexcept { return cause_ == nullptr; }
  explicit operator bool() const noexcept { return ok(); }

  const Cause& error() const& { return cause_; }
  Cause&& error() && { return std::move(cause_); }

 private:
  Cause cause_;
};

}  // namespace quorlith

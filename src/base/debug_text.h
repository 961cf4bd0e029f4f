#pragma once

// The one-line debug texts of core objects, and the small writer they are built with.
//
//   DebugStruct("PcmOptions")
//       .field("volume_scale", debug_text(opts.volume_scale))
//       .field("output_stereo", debug_text(opts.output_stereo))
//       .finish();            // PcmOptions { volume_scale: ..., output_stereo: false }
//   debug_list(styles);       // [StyleMeta { ... }, StyleMeta { ... }]
//   debug_option(order);      // Some(3) or None
//
// `debug_text(x)` is one overload set: the basic types below, and every core type that
// has a debug text declares its own overload next to the type (found by ADL), so the
// list, map and option forms print any of them.

#include <concepts>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlith {

// In double quotes, with \" \\ \n \t \r \0 and \u{..} escapes for other control and
// non-printable characters; printable non-ASCII characters stay as they are. Bytes that
// are not valid UTF-8 show as U+FFFD.
std::string debug_quote(std::string_view text);

// A name or text from outside data as it is shown inside a message: the escapes of
// debug_quote for control and non-printable characters, without quotes, and `"` and `\`
// as they are.
std::string escape_unprintable(std::string_view text);

// Shortest text that reads back to the same value: positional with at least one
// decimal for 0 and magnitudes in [1e-4, 1e16) ("1.0", "0.1", "24000.0"), else in
// exponent form ("1e-5", "1.5e16"). "NaN", "inf", "-inf" for the rest.
std::string debug_f32(float value);
std::string debug_f64(double value);

inline std::string debug_bool(bool value) {
  return value ? "true" : "false";
}

// A value that is not shown.
inline constexpr std::string_view kDebugHidden = "_";
// Shown in place of a value whose lock is held elsewhere.
inline constexpr std::string_view kDebugLocked = "<locked>";

// ---- the basic overloads ----

inline std::string debug_text(std::string_view text) {
  return debug_quote(text);
}
inline std::string debug_text(const std::string& text) {
  return debug_quote(text);
}
inline std::string debug_text(const char* text) {
  return debug_quote(text);
}
inline std::string debug_text(bool value) {
  return debug_bool(value);
}
inline std::string debug_text(float value) {
  return debug_f32(value);
}
inline std::string debug_text(double value) {
  return debug_f64(value);
}
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string debug_text(T value) {
  return std::to_string(value);
}

template <class T>
std::string debug_text(const std::vector<T>& items);
template <class K, class V, class C>
std::string debug_text(const std::map<K, V, C>& entries);
template <class T>
std::string debug_text(const std::optional<T>& value);

// Calls the `debug_text` overload of its argument; the default formatter of the forms
// below.
struct DebugTextOf {
  template <class T>
  std::string operator()(const T& value) const {
    return debug_text(value);
  }
};

// ---- records and choices ----

// A record with named fields: "Name { a: 1, b: 2 }"; with no fields, "Name".
class DebugStruct {
 public:
  explicit DebugStruct(std::string_view name) : out_(name) {}

  // `value` is already a debug text.
  DebugStruct& field(std::string_view name, std::string_view value);
  std::string finish();
  // With ", .." after the fields: the record has more than it shows.
  std::string finish_non_exhaustive();

 private:
  std::string out_;
  bool has_fields_ = false;
};

// A record with unnamed fields (a wrapper, or a kind that carries values):
// "Name(a, b)"; with no values, "Name".
class DebugTuple {
 public:
  explicit DebugTuple(std::string_view name) : out_(name) {}

  DebugTuple& field(std::string_view value);
  std::string finish();

 private:
  std::string out_;
  bool has_fields_ = false;
};

// "Name(value)".
std::string debug_wrap(std::string_view name, std::string_view value);

// ---- collections ----

namespace detail {
std::string join_debug(std::string_view open, const std::vector<std::string>& items,
                       std::string_view close);
}  // namespace detail

// "[a, b]".
template <class Range, class Show = DebugTextOf>
std::string debug_list(const Range& items, Show&& show = {}) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(show(item));
  return detail::join_debug("[", texts, "]");
}

// "{a, b}", in the set's own order.
template <class Range, class Show = DebugTextOf>
std::string debug_set(const Range& items, Show&& show = {}) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(show(item));
  return detail::join_debug("{", texts, "}");
}

// "{k: v, k: v}", in the map's own order. Takes any range of pairs.
template <class Range, class ShowKey = DebugTextOf, class ShowValue = DebugTextOf>
std::string debug_map(const Range& entries, ShowKey&& show_key = {}, ShowValue&& show_value = {}) {
  std::vector<std::string> texts;
  for (const auto& [key, value] : entries)
    texts.push_back(show_key(key) + ": " + show_value(value));
  return detail::join_debug("{", texts, "}");
}

// "Some(value)" or "None".
template <class T, class Show = DebugTextOf>
std::string debug_option(const std::optional<T>& value, Show&& show = {}) {
  return value ? debug_wrap("Some", show(*value)) : std::string("None");
}
// "Some(text)" or "None" for a value given as a pointer (null for none).
template <class T, class Show = DebugTextOf>
std::string debug_option_ptr(const T* value, Show&& show = {}) {
  return value ? debug_wrap("Some", show(*value)) : std::string("None");
}

template <class T>
std::string debug_text(const std::vector<T>& items) {
  return debug_list(items);
}
template <class K, class V, class C>
std::string debug_text(const std::map<K, V, C>& entries) {
  return debug_map(entries);
}
template <class T>
std::string debug_text(const std::optional<T>& value) {
  return debug_option(value);
}

// ---- locks ----

// A value behind an ordinary lock: "Mutex { data: <value>, poisoned: false, .. }". The
// lock is only tried, never waited for: while it is held elsewhere the value shows as
// <locked>. A reader-writer lock is tried for reading. `show` runs under the lock. The
// calling thread must not hold the lock itself (trying a standard mutex one already
// holds is undefined).
template <class Lock, class Show>
std::string debug_mutex(Lock& lock, bool poisoned, Show&& show) {
  std::string data(kDebugLocked);
  if constexpr (requires { lock.try_lock_shared(); }) {
    std::shared_lock guard(lock, std::try_to_lock);
    if (guard.owns_lock()) data = show();
  } else {
    std::unique_lock guard(lock, std::try_to_lock);
    if (guard.owns_lock()) data = show();
  }
  return DebugStruct("Mutex")
      .field("data", data)
      .field("poisoned", debug_bool(poisoned))
      .finish_non_exhaustive();
}

// A value behind an asynchronous lock: "Mutex { data: <value> }", likewise never
// waiting. `try_lock` returns either a bool (then `unlock` releases the lock) or a guard
// that converts to true when the lock was taken.
template <class Lock, class Show>
std::string debug_async_mutex(Lock& lock, Show&& show) {
  std::string data(kDebugLocked);
  if constexpr (std::same_as<decltype(lock.try_lock()), bool>) {
    std::unique_lock guard(lock, std::try_to_lock);
    if (guard.owns_lock()) data = show();
  } else {
    if (auto guard = lock.try_lock()) data = show();
  }
  return DebugStruct("Mutex").field("data", data).finish();
}

// ---- execution flavours ----

inline constexpr std::string_view kSingleTaskedTypePath = "quorlith_core::asyncs::SingleTasked";
inline constexpr std::string_view kBlockingThreadPoolTypePath =
    "quorlith_core::asyncs::BlockingThreadPool";

// The flavour marker of a flavour-generic object: "Marker<quorlith_core::asyncs::...>".
std::string debug_flavour_marker(std::string_view flavour_type_path);

}  // namespace quorlith

namespace quorlith {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace quorlith

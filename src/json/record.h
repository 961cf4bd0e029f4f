#pragma once

// Reading records (structs) and sequences with a json::Reader.
//
// A record is read from an object whose keys name its fields in any order, or from an
// array holding the field values in declaration order. The caller gives the shape and
// a callback that reads the value of field i; the helper handles keys, unknown keys
// (read and dropped), duplicates (per the reader's policy), missing fields, lengths and
// fault positions:
//
//   constexpr json::Field kFields[] = {{"moras"}, {"accent"},
//                                      {"pause_mora", json::Presence::Optional},
//                                      {"is_interrogative", json::Presence::Defaulted}};
//   constexpr json::RecordShape kShape{"struct AccentPhrase",
//                                      "struct AccentPhrase with 4 elements", kFields};
//   AccentPhrase phrase;
//   QL_TRY(json::read_record(r, kShape, [&](std::size_t i) -> CauseOr<void> {
//     switch (i) {
//       case 1: return json::store(phrase.accent, json::read_nonzero_usize(r));
//       ...
//     }
//   }));

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "json/reader.h"

namespace quorlith::json {

enum class Presence : std::uint8_t {
  Required,   // "missing field `{}`" when absent from an object; an array must hold it
  Optional,   // absent from an object means absent; an array must hold it (null)
  Defaulted,  // may be absent from an object and from the end of an array
};

struct Field {
  std::string_view key;
  Presence presence = Presence::Required;
};

struct RecordShape {
  std::string_view expected;         // "struct Mora"
  std::string_view expected_length;  // "struct Mora with 6 elements"
  std::span<const Field> fields;
};

// Result of the record helper's walk, for callers that need to know which fields
// were given (e.g. to apply defaults of their own).
struct FieldsSeen {
  std::vector<bool> seen;
  bool array_form = false;
};

namespace detail {
// Non-template parts of read_record.
std::optional<std::size_t> field_index(const RecordShape& shape, std::string_view key);
CauseOr<void> missing_fields(const Reader& r, const RecordShape& shape, const FieldsSeen& seen);
}  // namespace detail

// Stores what a read gave into `slot`, or passes its fault on.
template <class T, class U>
CauseOr<void> store(T& slot, CauseOr<U>&& read) {
  if (!read) return std::move(read).error();
  slot = std::move(read).value();
  return {};
}

// Reads one record. `read_field(i)` reads the value of field i (the reader stands in
// front of it) and returns CauseOr<void>. Faults without a position of their own
// (`fail_unplaced`, missing and duplicate fields) are placed where the record's reading
// ended, past its closing bracket when that follows. Gives the fields that were met.
template <class ReadField>
CauseOr<FieldsSeen> read_record(Reader& r, const RecordShape& shape, ReadField&& read_field) {
  FieldsSeen seen;
  seen.seen.assign(shape.fields.size(), false);
  const char c = r.peek();
  if (c == '{') {
    QL_TRY(r.begin_object(shape.expected));
    for (;;) {
      QL_TRY_ASSIGN(const std::optional<std::string_view> key, r.next_key());
      if (!key) break;
      const std::optional<std::size_t> i = detail::field_index(shape, *key);
      if (i) {
        if (seen.seen[*i] && r.duplicates() == DuplicateKeys::Refuse) {
          return r.settle_object(
              r.fail_unplaced("duplicate field `" + std::string(shape.fields[*i].key) + "`"));
        }
        seen.seen[*i] = true;
      }
      CauseOr<void> member = r.colon();
      if (member) member = i ? CauseOr<void>(read_field(*i)) : r.skip_value();
      if (!member) return r.settle_object(std::move(member).error());
    }
    if (CauseOr<void> all = detail::missing_fields(r, shape, seen); !all) {
      return r.settle_object(std::move(all).error());
    }
    QL_TRY(r.end_object());
  } else if (c == '[') {
    seen.array_form = true;
    QL_TRY(r.begin_array(shape.expected));
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      QL_TRY_ASSIGN(const bool has, r.next_element());
      if (!has) {
        if (shape.fields[i].presence == Presence::Defaulted) continue;
        return r.settle_array(r.fail_unplaced("invalid length " + std::to_string(i) +
                                              ", expected " + std::string(shape.expected_length)));
      }
      seen.seen[i] = true;
      if (CauseOr<void> field = read_field(i); !field) {
        return r.settle_array(std::move(field).error());
      }
    }
    QL_TRY(r.end_array());
  } else {
    return r.fail_invalid_type(shape.expected);
  }
  return seen;
}

// Reads an array into a vector, `read_element()` giving each element as a CauseOr.
template <class ReadElement>
auto read_sequence(Reader& r, ReadElement&& read_element, std::string_view expected = "a sequence")
    -> CauseOr<std::vector<typename decltype(read_element())::value_type>> {
  std::vector<typename decltype(read_element())::value_type> elements;
  QL_TRY(r.begin_array(expected));
  for (;;) {
    QL_TRY_ASSIGN(const bool has, r.next_element());
    if (!has) break;
    auto element = read_element();
    if (!element) return r.settle_array(std::move(element).error());
    elements.push_back(std::move(element).value());
  }
  QL_TRY(r.end_array());
  return elements;
}

// Reads null as an absent value, anything else with `read_value()`.
template <class ReadValue>
auto read_optional(Reader& r, ReadValue&& read_value)
    -> CauseOr<std::optional<typename decltype(read_value())::value_type>> {
  using T = typename decltype(read_value())::value_type;
  QL_TRY_ASSIGN(const bool is_null, r.read_null());
  if (is_null) return std::optional<T>();
  QL_TRY_ASSIGN(T value, read_value());
  return std::optional<T>(std::move(value));
}

// ---- numbers with the expectation texts of their types ----

inline constexpr std::string_view kExpectF32 = "f32";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectU64 = "u64";
inline constexpr std::string_view kExpectNonZeroUsize = "a nonzero usize";

// Any number, converted to the nearest 32-bit float (an infinity beyond its range).
CauseOr<float> read_f32(Reader& r, std::string_view expected = kExpectF32);
CauseOr<double> read_f64(Reader& r, std::string_view expected = kExpectF64);
// An integer in range: a float is an invalid type, an integer out of range an invalid
// value, both named with `expected`.
CauseOr<std::uint64_t> read_u64(Reader& r, std::string_view expected = kExpectU64);
CauseOr<std::uint32_t> read_u32(Reader& r, std::string_view expected = kExpectU32);
CauseOr<std::size_t> read_nonzero_usize(Reader& r, std::string_view expected = kExpectNonZeroUsize);

// The fault "invalid value: {found}, expected {expected}" at the current position.
Cause fail_invalid_value(const Reader& r, std::string_view found, std::string_view expected);
// The fault "invalid type: {found}, expected {expected}" at the current position.
Cause fail_invalid_type(const Reader& r, std::string_view found, std::string_view expected);

// Reads a whole document: `read(r)` reads the top-level value, and only white space
// may follow it. Fails with the placed fault as a cause.
template <class Read>
auto read_document(std::string_view text, Read&& read,
                   DuplicateKeys duplicates = DuplicateKeys::Refuse)
    -> CauseOr<typename std::invoke_result_t<Read&, Reader&>::value_type> {
  Reader r(text, duplicates);
  auto value = read(r);
  if (!value) return r.place(std::move(value).error());
  if (CauseOr<void> end = r.end(); !end) return r.place(std::move(end).error());
  return value;
}

}  // namespace quorlith::json

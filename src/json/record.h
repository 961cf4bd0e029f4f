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
//   json::read_record(r, kShape, [&](std::size_t i) { ... return ok; });

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "result.h"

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
bool missing_fields(Reader& r, const RecordShape& shape, const FieldsSeen& seen);
}  // namespace detail

// Reads one record. `read_field(i)` reads the value of field i (the reader stands in
// front of it) and returns false on a fault. Faults without a position of their own
// (`fail_unplaced`, missing and duplicate fields) are placed where the record's reading
// ended, past its closing bracket when that follows.
template <class ReadField>
bool read_record(Reader& r, const RecordShape& shape, ReadField&& read_field,
                 FieldsSeen* seen_out = nullptr) {
  FieldsSeen seen;
  seen.seen.assign(shape.fields.size(), false);
  const char c = r.peek();
  if (c == '{') {
    if (!r.begin_object(shape.expected)) return false;
    std::string key;
    for (;;) {
      bool has = false;
      if (!r.next_key(&key, &has)) return false;
      if (!has) break;
      const std::optional<std::size_t> i = detail::field_index(shape, key);
      if (!i) {
        if (!r.colon() || !r.skip_value()) return r.settle_object();
        continue;
      }
      if (seen.seen[*i] && r.duplicates() == DuplicateKeys::Refuse) {
        r.fail_unplaced("duplicate field `" + std::string(shape.fields[*i].key) + "`");
        return r.settle_object();
      }
      seen.seen[*i] = true;
      if (!r.colon() || !read_field(*i)) return r.settle_object();
    }
    if (!detail::missing_fields(r, shape, seen)) return r.settle_object();
    if (!r.end_object()) return false;
  } else if (c == '[') {
    seen.array_form = true;
    if (!r.begin_array(shape.expected)) return false;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      bool has = false;
      if (!r.next_element(&has)) return false;
      if (!has) {
        if (shape.fields[i].presence == Presence::Defaulted) continue;
        r.fail_unplaced("invalid length " + std::to_string(i) + ", expected " +
                        std::string(shape.expected_length));
        return r.settle_array();
      }
      seen.seen[i] = true;
      if (!read_field(i)) return r.settle_array();
    }
    if (!r.end_array()) return false;
  } else {
    return r.fail_invalid_type(shape.expected);
  }
  if (seen_out) *seen_out = std::move(seen);
  return true;
}

// Reads an array, calling `read_element()` once per element.
template <class ReadElement>
bool read_sequence(Reader& r, ReadElement&& read_element,
                   std::string_view expected = "a sequence") {
  if (!r.begin_array(expected)) return false;
  for (;;) {
    bool has = false;
    if (!r.next_element(&has)) return false;
    if (!has) break;
    if (!read_element()) return r.settle_array();
  }
  return r.end_array();
}

// Reads null as an absent value, anything else with `read_value(T*)`.
template <class T, class ReadValue>
bool read_optional(Reader& r, std::optional<T>* out, ReadValue&& read_value) {
  bool is_null = false;
  if (!r.read_null(&is_null)) return false;
  if (is_null) {
    out->reset();
    return true;
  }
  return read_value(&out->emplace());
}

// ---- numbers with the expectation texts of their types ----

inline constexpr std::string_view kExpectF32 = "f32";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectU64 = "u64";
inline constexpr std::string_view kExpectNonZeroUsize = "a nonzero usize";

// Any number, converted to the nearest 32-bit float (an infinity beyond its range).
bool read_f32(Reader& r, float* out, std::string_view expected = kExpectF32);
bool read_f64(Reader& r, double* out, std::string_view expected = kExpectF64);
// An integer in range: a float is an invalid type, an integer out of range an invalid
// value, both named with `expected`.
bool read_u64(Reader& r, std::uint64_t* out, std::string_view expected = kExpectU64);
bool read_u32(Reader& r, std::uint32_t* out, std::string_view expected = kExpectU32);
bool read_nonzero_usize(Reader& r, std::size_t* out,
                        std::string_view expected = kExpectNonZeroUsize);

// "invalid value: {found}, expected {expected}" at the current position.
bool fail_invalid_value(Reader& r, std::string_view found, std::string_view expected);
// "invalid type: {found}, expected {expected}" at the current position.
bool fail_invalid_type(Reader& r, std::string_view found, std::string_view expected);

// Reads a whole document: `read(r, &value)` reads the top-level value, and only white
// space may follow it. Fails with the placed fault as a cause.
template <class T, class Read>
CauseOr<T> read_document(std::string_view text, Read&& read,
                         DuplicateKeys duplicates = DuplicateKeys::Refuse) {
  Reader r(text, duplicates);
  T value{};
  if (!read(r, &value) || !r.end()) {
    r.place_fault();
    return r.fault().cause();
  }
  return value;
}

}  // namespace quorlith::json

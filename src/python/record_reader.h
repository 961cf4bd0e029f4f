#pragma once

// The generic reader from Python values to core records. A value is first classified
// (dict, list, tuple, str, bool, int, float, None, or an object read as a mapping: a
// data-class instance, a pydantic model, an object with `__dict__` or `__slots__`);
// a record then reads a mapping by key, last entry first, or a sequence by position.
//
//   constexpr FieldSpec kFields[] = {{"text"}, {"vowel"}, {"pitch"}};
//   constexpr RecordShape kShape{"Mora", "struct Mora", "struct Mora with 3 elements", kFields};
//   read_record(value, kShape, [&](std::size_t field, PyObject* v) { ... });
//
// Every reader returns false with a Python error set: the reader's own failures are
// RuntimeErrors with texts like "missing field `pitch`" and "invalid type: integer `1`,
// expected a boolean"; errors raised by the interpreter while reading pass unchanged.
// A value of a type that cannot be classified (bytes, say) is a broken invariant:
// InternalError "internal error: entered unreachable code: Unsupported type: ...".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"
#include "python/exceptions.h"
#include "python/py_ref.h"

namespace quorlith::python {

enum class ValueKind : std::uint8_t { Map, Seq, Str, Bool, Int, Float, None };

struct Classified {
  ValueKind kind = ValueKind::None;
  PyObject* object = nullptr;  // the value itself (borrowed); for Seq the list or tuple
  PyRef entries;               // Map: a list of (key, value) tuples
  std::int64_t int_value = 0;
  double float_value = 0;
};

bool classify(PyObject* value, Classified* out);

// How messages name a value: "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "Option value", "map", "sequence".
std::string unexpected_text(const Classified& value);
Raised raise_invalid_type(const Classified& value, std::string_view expected);
Raised raise_invalid_value(std::string_view unexpected, std::string_view expected);

// Classifies the value and everything inside it, and drops it.
bool skip_value(PyObject* value);

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

struct FieldSpec {
  std::string_view key;
  Presence presence = Presence::Required;
};

struct RecordShape {
  const char* name;                  // "Mora": a dict {"Mora": {...}} holds the record
  std::string_view expected;         // "struct Mora"
  std::string_view expected_length;  // "struct Mora with 6 elements"
  std::span<const FieldSpec> fields;
};

namespace detail {
// Calls read_field(i, value) for each field given; `seen` tells which were.
bool read_record_impl(PyObject* value, const RecordShape& shape,
                      bool (*read_field)(void*, std::size_t, PyObject*), void* context);
}  // namespace detail

// Reads one record; read_field(field index, value) reads the value of one field.
// Optional and defaulted fields that do not appear are left as the caller set them.
template <class ReadField>
bool read_record(PyObject* value, const RecordShape& shape, ReadField&& read_field) {
  return detail::read_record_impl(
      value, shape,
      [](void* context, std::size_t field, PyObject* v) -> bool {
        return (*static_cast<ReadField*>(context))(field, v);
      },
      &read_field);
}

// A list or tuple, each element read in order; anything else: invalid type,
// expected "a sequence".
template <class ReadElement>
bool read_sequence(PyObject* value, ReadElement&& read_element) {
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Seq) return raise_invalid_type(c, "a sequence");
  const bool is_list = PyList_Check(c.object);
  const Py_ssize_t n = is_list ? PyList_Size(c.object) : PyTuple_Size(c.object);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = is_list ? PyList_GetItem(c.object, i) : PyTuple_GetItem(c.object, i);
    if (!item) return false;
    PyRef hold = PyRef::borrow(item);
    if (!read_element(item)) return false;
  }
  return true;
}

// Field values. `expected` names what the field wants in messages.
bool read_text(PyObject* value, std::string_view expected, std::string* out);
bool read_bool(PyObject* value, bool* out);
// An int (nearest float) or a float (narrowed, beyond range: infinite).
bool read_f32(PyObject* value, float* out);
// A finite f32 ("Number is NaN", "Number is infinite").
bool read_finite_f32(PyObject* value, float* out);
// A sign-bit-clear finite f32 (also "Number is negative").
bool read_positive_finite_f32(PyObject* value, float* out);
bool read_positive_finite(PyObject* value, PositiveFinite* out);
// An int that is a non-zero multiple of 24000 below 2^32.
bool read_sampling_rate(PyObject* value, SamplingRate* out);
// An int (not a bool or a float).
bool read_int(PyObject* value, std::string_view expected, std::int64_t* out);
// Whether the value is None (then nothing is read).
bool is_none(PyObject* value);

inline constexpr std::string_view kExpectF32 = "f32";
inline constexpr std::string_view kExpectU64 = "u64";

}  // namespace quorlith::python

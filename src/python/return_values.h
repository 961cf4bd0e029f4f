#pragma once

// Core results as Python values: None, bool, int, bytes (a copy), lists of floats
// (each 32-bit value widened exactly) and, through text_to_python (py_text.h), str. Each returns a
// new reference, or null with the Python error set.
//
// An operation's outcome, a value or a core error, becomes the member's return value
// through result_into_py:
//
//   return result_into_py(tts(...), bytes_to_python);    // bytes, or the error raised
//   return none_or_raise(dict->remove_word(id));         // None, or the error raised

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "python/exceptions.h"
#include "python/py_ref.h"
#include "python/py_text.h"  // text_to_python

namespace quorlith::python {

PyObject* none_to_python();
PyObject* bool_to_python(bool value);
PyObject* u64_to_python(std::uint64_t value);
PyObject* f32_to_python(float value);
PyObject* bytes_to_python(std::span<const std::uint8_t> bytes);
PyObject* f32_list_to_python(std::span<const float> values);

// The value of `outcome` made Python by `convert`, or the core error raised.
template <class T, class Convert>
PyObject* result_into_py(Result<T>&& outcome, Convert&& convert) {
  if (!outcome) return raise_error(outcome.error());
  return convert(*outcome);
}
// None for a success (whose value, if any, is dropped), or the core error raised.
template <class T>
PyObject* none_or_raise(const Result<T>& outcome) {
  if (!outcome) return raise_error(outcome.error());
  return none_to_python();
}

// dict[key] = value, taking over `value`; false (error set) when it is null.
bool set_item(PyObject* dict, const char* key, PyObject* value);

}  // namespace quorlith::python

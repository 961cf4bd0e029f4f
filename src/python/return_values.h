#pragma once

// Core results as Python values: None, bool, str, int, bytes (a copy) and lists of
// floats (each 32-bit value widened exactly). Each returns a new reference, or null
// with the Python error set.

#include <cstdint>
#include <span>
#include <string_view>

#include "python/py_ref.h"

namespace quorlith::python {

PyObject* none_to_python();
PyObject* bool_to_python(bool value);
PyObject* text_to_python(std::string_view text);
PyObject* u64_to_python(std::uint64_t value);
PyObject* f32_to_python(float value);
PyObject* bytes_to_python(std::span<const std::uint8_t> bytes);
PyObject* f32_list_to_python(std::span<const float> values);

// dict[key] = value, taking over `value`; false (error set) when it is null.
bool set_item(PyObject* dict, const char* key, PyObject* value);

}  // namespace quorlith::python

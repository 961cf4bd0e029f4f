#pragma once

// Type checks of arguments and receivers.
//
//   if (!downcast(arg, audio_feature_type(), "AudioFeature")) {
//     prefix_argument_error("audio_feature");
//     return nullptr;
//   }

#include <Python.h>

#include <cstddef>

namespace quorlith::python {

// Raises TypeError "'<type of object>' object cannot be cast as '<expected>'", the
// type's qualified name first. Returns nullptr.
std::nullptr_t raise_cast_error(PyObject* object, const char* expected);

// `object` if it is an instance of `type` (or of a subtype), else nullptr with the
// cast error naming `class_name`. Borrowed.
PyObject* downcast(PyObject* object, PyTypeObject* type, const char* class_name);

// The bare subtype test.
inline bool is_instance(PyObject* object, PyTypeObject* type) {
  return PyObject_TypeCheck(object, type) != 0;
}

}  // namespace quorlith::python

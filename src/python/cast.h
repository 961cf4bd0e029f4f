#pragma once

// Type checks of arguments and receivers.
//
//   if (!downcast(arg, audio_feature_type(), "AudioFeature")) {
//     return prefix_argument_error("audio_feature");
//   }

#include <Python.h>

namespace quorlith::python {

// `object` if it is an instance of `type` (or of a subtype), else nullptr with the
// cast error naming `class_name` (raise_cast_error). Borrowed.
PyObject* downcast(PyObject* object, PyTypeObject* type, const char* class_name);

// The bare subtype test.
inline bool is_instance(PyObject* object, PyTypeObject* type) {
  return PyObject_TypeCheck(object, type) != 0;
}

}  // namespace quorlith::python

#pragma once

// `_ReservedFields`: a marker class with no members and no constructor. An instance
// is passed as `_reserved` when the binding builds a `SupportedDevices`.

#include <Python.h>

namespace quorlith::python {

PyTypeObject* reserved_fields_type();

// A new instance; null with the interpreter's error.
PyObject* new_reserved_fields();

}  // namespace quorlith::python

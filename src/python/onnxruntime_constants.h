#pragma once

// The six class attributes of `Onnxruntime`, the same in both flavours: the runtime
// build the module is made for and the default file name of `load_once`.

#include <Python.h>

namespace quorlith::python {

// Sets LIB_RECOMMENDED_NAME, LIB_RECOMMENDED_VERSION, LIB_MIN_REQUIRED_MINOR_VERSION,
// LIB_MAX_SUPPORTED_MINOR_VERSION, LIB_RECOMMENDED_VERSIONED_FILENAME and
// LIB_RECOMMENDED_UNVERSIONED_FILENAME on the class. False with an error set.
bool add_onnxruntime_constants(PyObject* type);

}  // namespace quorlith::python

#pragma once

// `quorlith_core.blocking.Onnxruntime`: the process's one ONNX Runtime, made by the
// static members `load_once` and `get`; calling the class is refused.
//
// Another member that takes the runtime as an argument:
//
//   const Onnxruntime* rt = onnxruntime_argument(v[0], "onnxruntime");
//   if (rt == nullptr) return nullptr;   // "argument 'onnxruntime': 'str' object
//                                        //  cannot be cast as 'Onnxruntime'"
//
// and a getter that hands the object back: `return onnxruntime_instance();`.

#include <Python.h>

#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith::python::blocking {

PyTypeObject* onnxruntime_type();

// The core runtime of an argument that must be a blocking Onnxruntime; null with
// the argument's TypeError. Valid for the life of the process.
const Onnxruntime* onnxruntime_argument(PyObject* obj, const char* name);

// The class's one instance (a new reference); it exists once a runtime argument was
// accepted, else a broken invariant "should be initialized".
PyObject* onnxruntime_instance();

// Adds the class with its six constants to the submodule. False with an error set.
bool add_onnxruntime_class(PyObject* submodule);

}  // namespace quorlith::python::blocking

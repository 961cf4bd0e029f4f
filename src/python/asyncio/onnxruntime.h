#pragma once

// `quorlith_core.asyncio.Onnxruntime`: the process's one ONNX Runtime for programs on
// an event loop. As the blocking class, except that `load_once` returns a coroutine
// whose load runs on the worker pool. The two classes are distinct, each with its
// own one instance, around the same runtime.
//
//   const Onnxruntime* rt = onnxruntime_argument(v[0], "onnxruntime");
//   if (rt == nullptr) return nullptr;   // only an asyncio Onnxruntime is accepted

#include <Python.h>

#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith::python::asyncio {

PyTypeObject* onnxruntime_type();

// The core runtime of an argument that must be an asyncio Onnxruntime; null with the
// argument's TypeError. Valid for the life of the process.
const Onnxruntime* onnxruntime_argument(PyObject* obj, const char* name);

// The class's one instance (a new reference); it exists once a runtime argument was
// accepted, else a broken invariant "should be initialized".
PyObject* onnxruntime_instance();

// Adds the class with its six constants to the submodule. False with an error set.
bool add_onnxruntime_class(PyObject* submodule);

}  // namespace quorlith::python::asyncio

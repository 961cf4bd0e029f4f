#pragma once

// The process-wide `Onnxruntime` objects: each flavour keeps exactly one Python
// object for the loaded runtime, made on first request and never replaced. Both
// flavours wrap the same core runtime.
//
//   PyObject* wrap(const Onnxruntime& rt);          // a new instance of the class
//   return runtime_object_load_once(Flavour::Blocking, wrap, filename);

#include <Python.h>

#include <string>
#include <string_view>

#include "base/result.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "python/api_flavour.h"

namespace quorlith::python {

// Makes the flavour's Python object for the loaded runtime (a new reference), or
// null with a Python exception set.
using WrapRuntime = PyObject* (*)(const Onnxruntime& runtime);

// The flavour's object if the core runtime is loaded (by either flavour), else None.
// Never loads anything. New reference; null with an exception set.
PyObject* runtime_object_get(Flavour flavour, WrapRuntime wrap);

// The flavour's object, loading the runtime from `filename` first if nothing is
// loaded yet (once loaded, the name is ignored). A load failure is raised as
// InitInferenceRuntimeError and leaves the cell empty, so a later call may succeed.
// The load runs without the GIL (it may wait for another thread's load, whose log
// records need the GIL); the object is made with it.
PyObject* runtime_object_load_once(Flavour flavour, WrapRuntime wrap, const std::string& filename);

// The flavour's object, which exists once anything was made from the runtime (a new
// reference); a broken invariant "should be initialized" when it does not.
PyObject* runtime_object_instance(Flavour flavour);

// For a load run elsewhere (the asyncio flavour's worker): the flavour's object for
// `loaded`, or its error raised.
PyObject* runtime_object_from_outcome(Flavour flavour, WrapRuntime wrap,
                                      const Result<const Onnxruntime*>& loaded);

// The file name to hand to the loader: a bare file name that exists in the
// directory of the extension module (where the package installs the runtime) is
// taken from there; anything else (a name holding NUL among them) is returned as given.
std::string runtime_library_path(std::string_view filename);

}  // namespace quorlith::python

#pragma once

// The members of `Onnxruntime` as both flavours share them: the object around the
// process's one runtime, `get`, `supported_devices`, the repr, the arguments of
// `load_once` (whose frames differ: the asyncio one loads on the worker pool), and
// the class with its constants.
//
//   const Onnxruntime* rt = onnxruntime_argument(v[0], Frame::onnxruntime_type(), "onnxruntime");
//   if (rt == nullptr) return nullptr;   // "argument 'onnxruntime': 'str' object
//                                        //  cannot be cast as 'Onnxruntime'"

#include <Python.h>

#include <array>
#include <span>
#include <string>

#include "core/infer/runtimes/devices.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "python/args.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/meta_records.h"
#include "python/method_table.h"
#include "python/module_attrs.h"
#include "python/onnxruntime_constants.h"
#include "python/operations.h"
#include "python/refused_constructors.h"
#include "python/return_values.h"
#include "python/runtime_objects.h"

namespace quorlith::python {

inline constexpr const char* kOnnxruntimeClassName = "Onnxruntime";

// The runtime of an argument that must be an instance of `type` (the flavour's
// class); null with the argument's TypeError. Valid for the life of the process.
inline const Onnxruntime* onnxruntime_argument(PyObject* obj, PyTypeObject* type,
                                               const char* name) {
  const Onnxruntime** runtime =
      class_argument<const Onnxruntime*>(obj, type, kOnnxruntimeClassName, name);
  return runtime != nullptr ? *runtime : nullptr;
}

// load_once(*, filename=...)
struct LoadOnce {
  static constexpr const char* kClassName = kOnnxruntimeClassName;
  static constexpr const char* kName = "load_once";
  static constexpr auto kPositional = kNoParameters;
  static constexpr std::size_t kRequired = 0;
  static constexpr std::array<const char*, 1> kKeywordOnly = {"filename"};
  static constexpr const char* kDoc = "load_once(*, filename=...)\n--\n\n";

  static bool convert(std::span<PyObject* const> v, std::string* filename) {
    return extract_filename_arg(v[0], "filename", recommended_library_filename(), filename);
  }
};

template <class Frame>
struct OnnxruntimeMembers {
  // The flavour's object around the runtime (made once, kept in runtime_objects.h).
  static PyObject* wrap(const Onnxruntime& runtime) {
    return new_instance<const Onnxruntime*>(Frame::onnxruntime_type(), &runtime);
  }

  static const Onnxruntime* self_runtime(PyObject* self) {
    const Onnxruntime** runtime =
        receiver<const Onnxruntime*>(self, Frame::onnxruntime_type(), kOnnxruntimeClassName);
    return runtime != nullptr ? *runtime : nullptr;
  }

  static PyObject* get(PyObject*) { return runtime_object_get(Frame::kFlavour, wrap); }

  static PyObject* supported_devices(PyObject* self) {
    const Onnxruntime* runtime = self_runtime(self);
    if (runtime == nullptr) return nullptr;
    return result_into_py(quorlith::supported_devices(*runtime), supported_devices_to_py);
  }

  // The asyncio class's view encloses the runtime's own description once more.
  static PyObject* repr(PyObject* self) {
    const Onnxruntime* runtime = self_runtime(self);
    if (runtime == nullptr) return nullptr;
    std::string debug = debug_text(*runtime);
    if (Frame::kFlavour == Flavour::Asyncio) debug = "Onnxruntime(" + debug + ")";
    return class_repr(flavour_name(Frame::kFlavour), kOnnxruntimeClassName, debug).release();
  }

  // The flavour's class, with its own `methods`.
  static PyTypeObject* type(PyMethodDef* methods) {
    static PyType_Slot slots[] = {
        slot<onnxruntime_refused_new>(Py_tp_new),
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<const Onnxruntime*>)},
        slot<repr>(Py_tp_repr),
        {Py_tp_methods, methods},
        {0, nullptr},
    };
    static GilOnceCell<PyObject*> cell;
    return class_type_object(
        cell, {"builtins.Onnxruntime", "Onnxruntime($cls, *_args, **_kwargs)\n--\n\n",
               sizeof(Instance<const Onnxruntime*>), true, slots});
  }

  // Adds the class with its six constants to the submodule. False with an error set.
  static bool add_class(PyObject* submodule) {
    PyObject* type = reinterpret_cast<PyObject*>(Frame::onnxruntime_type());
    return add_onnxruntime_constants(type) && add_attribute(submodule, kOnnxruntimeClassName, type);
  }
};

}  // namespace quorlith::python

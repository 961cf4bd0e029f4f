#include "python/asyncio/onnxruntime.h"

#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "core/infer/runtimes/devices.h"
#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/blocking/onnxruntime_members.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/module_attrs.h"
#include "python/once_cell.h"
#include "python/onnxruntime_constants.h"
#include "python/refused_constructors.h"
#include "python/runtime_objects.h"

namespace quorlith::python::asyncio {
namespace {

constexpr const char* kClassName = "Onnxruntime";
using Payload = const Onnxruntime*;
using Loaded = Result<const Onnxruntime*>;

// This class's view of the runtime encloses the runtime's own description once more.
struct Traits {
  static PyTypeObject* type() { return onnxruntime_type(); }
  static constexpr const char* kFlavour = asyncio::kFlavour;
  static std::string debug(const Onnxruntime& runtime) {
    return "Onnxruntime(" + debug_text(runtime) + ")";
  }
};
using Members = blocking::OnnxruntimeMembers<Traits>;

PyObject* get(PyObject*, PyObject*) noexcept {
  return guard([] { return runtime_object_get(Flavour::Asyncio, Members::wrap); });
}

// The library is loaded (or found loaded) on the pool first; the class's instance is
// made from the outcome afterwards, on the loop.
QL_ASYNC_METHOD(load_once) {
  (void)self;
  return guard([&]() -> PyObject* {
    static constexpr const char* kKeywordOnly[] = {"filename"};
    static constexpr Signature kSignature{"load_once", kClassName, {}, 0, kKeywordOnly};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::string filename;
    if (!extract_filename_arg(v[0], "filename", recommended_library_filename(), &filename)) {
      return nullptr;
    }
    auto operation = std::make_unique<TaskOperation<Loaded>>(
        PyRef{},
        [filename = std::move(filename)]() -> std::optional<Opened<Loaded>> {
          return Opened<Loaded>{nullptr, asyncs::BlockingThreadPool::run([filename] {
                                  return load_runtime_once(runtime_library_path(filename));
                                })};
        },
        [](Loaded loaded) {
          return runtime_object_from_outcome(Flavour::Asyncio, Members::wrap, loaded);
        });
    return make_coroutine(kClassName, "load_once", std::move(operation));
  });
}

PyMethodDef methods[] = {
    {"get", reinterpret_cast<PyCFunction>(get), METH_NOARGS | METH_STATIC, "get()\n--\n\n"},
    {"load_once", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load_once)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "load_once(*, filename=...)\n--\n\n"},
    {"supported_devices", reinterpret_cast<PyCFunction>(Members::supported_devices_method),
     METH_NOARGS, "supported_devices($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* onnxruntime_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(onnxruntime_refused_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Payload>)},
      {Py_tp_repr, reinterpret_cast<void*>(Members::repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell,
                           {"builtins.Onnxruntime", "Onnxruntime($cls, *_args, **_kwargs)\n--\n\n",
                            sizeof(Instance<Payload>), true, slots});
}

const Onnxruntime* onnxruntime_argument(PyObject* obj, const char* name) {
  return Members::argument(obj, name);
}

PyObject* onnxruntime_instance() {
  return runtime_object_instance(Flavour::Asyncio);
}

bool add_onnxruntime_class(PyObject* submodule) {
  PyObject* type = reinterpret_cast<PyObject*>(onnxruntime_type());
  return add_onnxruntime_constants(type) && add_attribute(submodule, kClassName, type);
}

}  // namespace quorlith::python::asyncio

// The entry point of `quorlith_core._native` and its start-up.

#include <Python.h>

#include <atomic>
#include <cstdint>

#include "base/version.h"
#include "python/asyncio/classes.h"
#include "python/audio_feature_classes.h"
#include "python/blocking/classes.h"
#include "python/boundary.h"
#include "python/exceptions.h"
#include "python/gil.h"
#include "python/logging_bridge.h"
#include "python/module_attrs.h"
#include "python/module_functions.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/reserved_fields.h"

namespace quorlith::python {
namespace {

// Submodule names are built on this one, so ".blocking" gives "quorlith_core._native.blocking".
constexpr const char* kModuleName = "quorlith_core._native";
constexpr double kFrameRate = 93.75;

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, kModuleName, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool add_class(PyObject* module, const char* name, PyTypeObject* type) {
  return add_attribute(module, name, reinterpret_cast<PyObject*>(type));
}

// `add_classes` fills the submodule before it is registered, so a class that fails to be added
// leaves no half-filled entry in `sys.modules`. The local reference is dropped on return; after
// that the submodule lives through `sys.modules` and the parent's attribute.
template <class AddClasses>
bool add_submodule(PyObject* module, const char* suffix, AddClasses add_classes) {
  const std::string name = std::string(kModuleName) + suffix;
  PyRef submodule = PyRef::steal(PyModule_New(name.c_str()));
  return submodule && add_classes(submodule.get()) && register_submodule(module, submodule.get());
}

// The module body, in its fixed order; the first failing step fails the import.
bool run_module_body(PyObject* module) {
  install_logging_bridge();
  if (!gil_gate::install_shutdown_hook()) return false;

  PyRef version = PyRef::steal(PyUnicode_FromString(kVersion));
  if (!version || !add_attribute(module, "__version__", version.get())) return false;
  PyRef frame_rate = PyRef::steal(PyFloat_FromDouble(kFrameRate));
  if (!frame_rate || !add_attribute(module, "FRAME_RATE", frame_rate.get())) return false;

  if (!add_class(module, "_ReservedFields", reserved_fields_type()) ||
      !add_class(module, "AudioFeature", audio_feature_type()) ||
      !add_class(module, "AudioFeatureSlice", audio_feature_slice_type())) {
    return false;
  }

  if (!add_module_functions(module)) return false;

  for (ErrorKind kind : kExceptionRegistrationOrder) {
    if (!add_attribute(module, exception_class_name(kind), exception_class(kind))) return false;
  }

  return add_submodule(module, ".blocking", blocking::add_classes) &&
         add_submodule(module, ".asyncio", asyncio::add_classes);
}

// The id of the interpreter that first imported the module; -1 means none has yet.
std::atomic<std::int64_t> first_interpreter{-1};

PyObject* module_entry() {
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  const std::int64_t id = PyInterpreterState_GetID(interpreter);
  if (id == -1 && PyErr_Occurred()) return nullptr;
  // A failed exchange writes the stored id into `expected`. If interpreter 0 imports first, -1
  // becomes 0 and it passes; when 0 imports again the exchange fails but `expected` is 0, so it
  // passes too; interpreter 1 then finds 0, not its own id, and gets the ImportError.
  std::int64_t expected = -1;
  if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "quorlith_core does not support sub-interpreters: it was imported by "
                    "another interpreter of this process");
    return nullptr;
  }

  // The interpreter check has to come first, because this cell hands the same module object to
  // every later import. If the body fails, the PyRef drops the unfinished module and the cell
  // stays empty, so another import runs the whole body again on a new module.
  static GilOnceCell<PyObject*> module_cell;
  PyObject* const* module = module_cell.get_or_init([]() -> std::optional<PyObject*> {
    PyRef made = PyRef::steal(PyModule_Create2(&module_def, PYTHON_ABI_VERSION));
    if (!made || !run_module_body(made.get())) return std::nullopt;
    return made.release();  // kept for the life of the process
  });
  if (module == nullptr) return nullptr;
  // The cell keeps its own reference, and the import machinery receives a new one.
  Py_INCREF(*module);
  return *module;
}

}  // namespace
}  // namespace quorlith::python

PyMODINIT_FUNC PyInit__native() {
  return quorlith::python::guard([] { return quorlith::python::module_entry(); });
}

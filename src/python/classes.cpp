#include "python/classes.h"

#include <string>
#include <vector>

#include "base/error.h"

namespace quorlith::python {

PyTypeObject* class_type_object(GilOnceCell<PyObject*>& cell, const ClassSpec& spec) {
  PyObject* const* made = cell.get_or_init([&]() -> std::optional<PyObject*> {
    std::vector<PyType_Slot> slots;
    for (PyType_Slot* slot = spec.slots; slot != nullptr && slot->slot != 0; ++slot) {
      slots.push_back(*slot);
    }
    if (spec.doc != nullptr) slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
    slots.push_back({0, nullptr});

    // No Py_TPFLAGS_BASETYPE (not subclassable), no dict or weak-reference offsets.
    unsigned int flags = Py_TPFLAGS_DEFAULT;
    if (!spec.instantiable) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    if (spec.gc) flags |= Py_TPFLAGS_HAVE_GC;
    PyType_Spec type_spec = {spec.full_name, spec.basic_size, 0, flags, slots.data()};
    PyObject* type = PyType_FromSpec(&type_spec);
    if (type == nullptr) return std::nullopt;
    // The doc holds only the text signature (read from tp_doc), so __doc__ is None.
    if (PyObject_SetAttrString(type, "__doc__", Py_None) < 0) {
      Py_DECREF(type);
      return std::nullopt;
    }
    return type;  // kept for the life of the process
  });
  if (made == nullptr) {
    PyErr_Clear();
    std::string name = spec.full_name;
    name = name.substr(name.rfind('.') + 1);
    throw InternalError("An error occurred while initializing class " + name);
  }
  return reinterpret_cast<PyTypeObject*>(*made);
}

}  // namespace quorlith::python

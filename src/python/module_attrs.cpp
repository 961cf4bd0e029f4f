/*
 * Publishes values on a module and keeps `__all__` in step with them. The public functions each
 * work out a name object and pass it to one helper, which extends the list and then sets the
 * attribute, so the order of calls at start-up is the order of `__all__`.
 */
#include "python/module_attrs.h"

#include "python/exceptions.h"
#include "python/py_ref.h"

namespace quorlith::python {
namespace {

bool add_by_name_object(PyObject* module, PyObject* name, PyObject* value) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing `__all__` is recovered from; another error from the lookup is passed on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    // The new list is attached before use, so the append below changes the module's own list.
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  if (!PyList_Check(all.get())) {
    raise_cast_error(all.get(), "PyList");
    return false;
  }
  if (PyList_Append(all.get(), name) < 0) return false;
  return PyObject_SetAttr(module, name, value) == 0;
}

}  // namespace

bool add_attribute(PyObject* module, const char* name, PyObject* value) {
  PyRef key = PyRef::steal(PyUnicode_FromString(name));
  return key && add_by_name_object(module, key.get(), value);
}

bool add_function(PyObject* module, PyMethodDef* def) {
  PyRef function = PyRef::steal(PyCFunction_NewEx(def, nullptr, nullptr));
  if (!function) return false;
  PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
  return name && add_by_name_object(module, name.get(), function.get());
}

bool register_submodule(PyObject* parent, PyObject* submodule) {
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyRef name = PyRef::steal(PyObject_GetAttrString(submodule, "__name__"));
  // The key is the full dotted name, which is what an import statement looks up.
  if (!name || PyObject_SetItem(modules, name.get(), submodule) < 0) return false;
  return add_by_name_object(parent, name.get(), submodule);
}

}  // namespace quorlith::python

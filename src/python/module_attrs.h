#pragma once

// Adding attributes to a module: every attribute added at start-up is also
// appended to the module's `__all__`, which is made on the first addition.
//
//   if (!add_attribute(module, "FRAME_RATE", rate.get())) return false;

#include <Python.h>

namespace quorlith::python {

// Appends `name` to `module.__all__` (making the list if the module has none;
// TypeError if `__all__` is not a list), then sets the attribute. `value` is
// borrowed.
bool add_attribute(PyObject* module, const char* name, PyObject* value);

// Makes a function object of the static `def` (not bound to any module, so its
// `__module__` is None) and adds it under its own `__name__`.
bool add_function(PyObject* module, PyMethodDef* def);

// Stores `submodule` in `sys.modules` under its `__name__` and adds it to `parent`
// under that same dotted name.
bool register_submodule(PyObject* parent, PyObject* submodule);

}  // namespace quorlith::python

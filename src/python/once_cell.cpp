/*
 * Builds a dictionary through Python's weakref module whose entries disappear once their keys are
 * no longer referenced elsewhere.
 */
#include "python/once_cell.h"

#include "python/py_ref.h"

namespace quorlith::python {

PyObject* new_weak_key_dictionary() {
  PyRef weakref = PyRef::steal(PyImport_ImportModule("weakref"));
  if (!weakref) return nullptr;
  return PyObject_CallMethod(weakref.get(), "WeakKeyDictionary", nullptr);
}

}  // namespace quorlith::python

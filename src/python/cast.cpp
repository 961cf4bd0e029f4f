#include "python/cast.h"

#include "python/py_ref.h"

namespace quorlith::python {

std::nullptr_t raise_cast_error(PyObject* object, const char* expected) {
  PyRef qualname = PyRef::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
  if (!qualname) return nullptr;
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as '%s'", qualname.get(), expected);
  return nullptr;
}

PyObject* downcast(PyObject* object, PyTypeObject* type, const char* class_name) {
  if (PyObject_TypeCheck(object, type)) return object;
  return raise_cast_error(object, class_name);
}

}  // namespace quorlith::python

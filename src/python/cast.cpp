/*
 * Hands back the checked object as the same borrowed pointer, or raises the cast error.
 */
#include "python/cast.h"

#include "python/exceptions.h"

namespace quorlith::python {

PyObject* downcast(PyObject* object, PyTypeObject* type, const char* class_name) {
  if (PyObject_TypeCheck(object, type)) return object;
  return raise_cast_error(object, class_name);
}

}  // namespace quorlith::python

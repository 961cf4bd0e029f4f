/*
 * Creates a memberless Python class once, through a cell, and makes instances of it around an
 * empty C++ payload.
 */
#include "python/reserved_fields.h"

#include "python/classes.h"

namespace quorlith::python {
namespace {

struct Empty {};

}  // namespace

PyTypeObject* reserved_fields_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Empty>)},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  // The size, the deallocator and new_instance must agree on `Empty`.
  return class_type_object(
      cell, {"builtins._ReservedFields", nullptr, sizeof(Instance<Empty>), false, slots});
}

PyObject* new_reserved_fields() {
  return new_instance<Empty>(reserved_fields_type(), Empty{});
}

}  // namespace quorlith::python

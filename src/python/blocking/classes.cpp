#include "python/blocking/classes.h"

#include "python/module_attrs.h"

namespace quorlith::python::blocking {

bool add_classes(PyObject* /*submodule*/) {
  return true;
}

}  // namespace quorlith::python::blocking

#include "python/asyncio/classes.h"

#include "python/module_attrs.h"

namespace quorlith::python::asyncio {

bool add_classes(PyObject* /*submodule*/) {
  return true;
}

}  // namespace quorlith::python::asyncio

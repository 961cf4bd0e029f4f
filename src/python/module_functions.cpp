#include "python/module_functions.h"

#include "python/module_attrs.h"

namespace quorlith::python {

bool add_module_functions(PyObject* /*module*/) {
  return true;
}

}  // namespace quorlith::python

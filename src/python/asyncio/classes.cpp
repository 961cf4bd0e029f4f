#include "python/asyncio/classes.h"

#include "python/asyncio/pool_limit.h"
#include "python/module_attrs.h"

namespace quorlith::python::asyncio {

bool add_classes(PyObject* /*submodule*/) {
  configure_worker_pool();
  return true;
}

}  // namespace quorlith::python::asyncio

#include "python/asyncio/classes.h"

#include "python/asyncio/call_frame.h"
#include "python/asyncio/pool_limit.h"
#include "python/flavour_classes.h"
#include "python/user_dict_members.h"

namespace quorlith::python::asyncio {

// The one class whose table is the same in both flavours.
PyTypeObject* Frame::user_dict_type() {
  return UserDictMembers<Frame>::type();
}

bool add_classes(PyObject* submodule) {
  configure_worker_pool();
  return add_flavour_classes<Frame>(submodule);
}

}  // namespace quorlith::python::asyncio

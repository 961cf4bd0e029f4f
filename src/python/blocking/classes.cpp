#include "python/blocking/classes.h"

#include "python/blocking/call_frame.h"
#include "python/flavour_classes.h"
#include "python/user_dict_members.h"

namespace quorlith::python::blocking {

// The one class whose table is the same in both flavours.
PyTypeObject* Frame::user_dict_type() {
  return UserDictMembers<Frame>::type();
}

bool add_classes(PyObject* submodule) {
  return add_flavour_classes<Frame>(submodule);
}

}  // namespace quorlith::python::blocking

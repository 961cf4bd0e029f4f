/*
 * Checks that a call to `__exit__` supplies its three arguments, then drops their values: the
 * caller learns only whether parsing succeeded.
 */
#include "python/blocking/call_frame.h"

namespace quorlith::python::blocking {

bool parse_exit_arguments(const char* class_name, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static constexpr const char* kParams[] = {"exc_type", "exc_value", "traceback"};
  const Signature signature{"__exit__", class_name, kParams, 3};
  PyObject* values[3];
  return parse_fastcall(signature, args, nargs, kwnames, values);
}

}  // namespace quorlith::python::blocking

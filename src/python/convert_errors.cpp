/*
 * Wraps the raise helpers so that a converter can set the Python error and return false in one
 * expression. The text helpers go the other way and swallow errors, which suits building messages.
 */
#include "python/convert_errors.h"

#include "base/error.h"
#include "python/cast.h"
#include "python/exceptions.h"

namespace quorlith::python {

std::string type_text(PyObject* obj) {
  return str_text(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

std::string str_text(PyObject* obj) {
  PyRef text = PyRef::steal(PyObject_Str(obj));
  Py_ssize_t size = 0;
  // A failed str() and text that has no UTF-8 form, such as a lone surrogate, end in the same
  // branch and give "".
  const char* data = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (!data) {
    PyErr_Clear();
    return {};
  }
  // The explicit size keeps text after an embedded NUL.
  return std::string(data, static_cast<std::size_t>(size));
}

bool fail_cast(PyObject* obj, const char* expected) {
  raise_cast_error(obj, expected);
  return false;
}
bool fail_type(std::string_view message) {
  raise_type_error(message);
  return false;
}
bool fail_value(std::string_view message) {
  raise_value_error(message);
  return false;
}
bool fail_read(std::string_view message) {
  raise_runtime_error(message);
  return false;
}
bool fail_out_of_range_integral() {
  raise_overflow_error("out of range integral type conversion attempted");
  return false;
}

// Needs a pending error; anything but an exact TypeError keeps its message, yet the result is
// still false.
bool fail_named(const char* name) {
  prefix_argument_error(name);
  return false;
}

bool fail_invalid_query(std::string_view term) {
  std::string message = "不正な";
  message += term;
  message += "です";
  raise_with_pending_cause(exception_class(ErrorKind::InvalidQuery), message);
  return false;
}

}  // namespace quorlith::python

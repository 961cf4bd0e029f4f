/*
 * Converts plain C++ values to new Python references, with null and a set error as the failure
 * result. The two span functions first check that the size fits Py_ssize_t. set_item consumes such
 * a result directly, null included, so conversions can be nested in its call.
 */
#include "python/return_values.h"

#include <limits>

namespace quorlith::python {

PyObject* none_to_python() {
  return PyRef::borrow(Py_None).release();
}

PyObject* bool_to_python(bool value) {
  return PyBool_FromLong(value);
}

PyObject* u64_to_python(std::uint64_t value) {
  return PyLong_FromUnsignedLongLong(value);
}

PyObject* f32_to_python(float value) {
  return PyFloat_FromDouble(static_cast<double>(value));
}

PyObject* bytes_to_python(std::span<const std::uint8_t> bytes) {
  // A larger size would turn negative in the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<Py_ssize_t>::max())) {
    return PyErr_NoMemory();
  }
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* f32_list_to_python(std::span<const float> values) {
  if (values.size() > static_cast<std::size_t>(std::numeric_limits<Py_ssize_t>::max())) {
    return PyErr_NoMemory();
  }
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = f32_to_python(values[i]);
    if (!item) return nullptr;
    // PyList_SetItem takes over `item`. An early return above frees the partly filled list through
    // `list`.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

bool set_item(PyObject* dict, const char* key, PyObject* value) {
  // PyDict_SetItemString adds its own reference, so `owned` gives up the caller's on success and
  // failure alike.
  PyRef owned = PyRef::steal(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}

}  // namespace quorlith::python

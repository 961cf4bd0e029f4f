/*
 * Turns core text into `str` and Python objects into UTF-8 for messages; the second direction
 * swaps an exception for an empty text.
 */
#include "python/py_text.h"

#include <limits>

#include "python/py_ref.h"

namespace quorlith::python {

PyObject* text_to_python(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<Py_ssize_t>::max())) {
    return PyErr_NoMemory();
  }
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

std::string str_text(PyObject* obj) {
  PyRef text = PyRef::steal(PyObject_Str(obj));
  Py_ssize_t size = 0;
  // A str holding a lone surrogate has no UTF-8 form, so it ends as null like a failed str().
  const char* data = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (!data) {
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<std::size_t>(size));
}

std::string type_text(PyObject* obj) {
  return str_text(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

}  // namespace quorlith::python

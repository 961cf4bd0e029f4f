#include "python/py_text.h"

#include "python/py_ref.h"

namespace quorlith::python {

std::string str_text(PyObject* obj) {
  PyRef text = PyRef::steal(PyObject_Str(obj));
  Py_ssize_t size = 0;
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

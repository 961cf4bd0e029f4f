#pragma once

// Texts of Python objects as UTF-8, for messages.

#include <Python.h>

#include <string>

namespace quorlith::python {

// str() of any object, or "" with the error cleared.
std::string str_text(PyObject* obj);
// str() of the object's type: "<class 'bytes'>".
std::string type_text(PyObject* obj);

}  // namespace quorlith::python

#pragma once

// Texts between Python and the core. Every text of the core that reaches Python
// (error messages and their causes, log records, reprs, record fields, results) is
// made a `str` by text_to_python, which decodes UTF-8 with replacement: a byte that
// is not UTF-8 (a path from os.fsdecode, say, or a name in a model) shows as U+FFFD,
// so that no text can turn a failure into another one (a UnicodeDecodeError).

#include <Python.h>

#include <string>
#include <string_view>

namespace quorlith::python {

// A new `str` of `text`; null with the interpreter's error (lack of memory).
PyObject* text_to_python(std::string_view text);

// Texts of Python objects as UTF-8, for messages.

// str() of any object, or "" with the error cleared.
std::string str_text(PyObject* obj);
// str() of the object's type: "<class 'bytes'>".
std::string type_text(PyObject* obj);

}  // namespace quorlith::python

#pragma once

// `quorlith_core.blocking.UserDict`: a user dictionary of words under their UUIDs,
// in insertion order, edited, saved, loaded and handed to `OpenJtalk.use_user_dict`.
// Never closed. Every member holds the GIL throughout; the word lock is held only
// across work that runs no Python code.
//
//   std::shared_ptr<UserDict> words = user_dict_argument(v[0], "user_dict");
//   if (!words) return nullptr;  // "argument 'user_dict': 'int' object cannot be cast
//                                //  as 'UserDict'"

#include <Python.h>

#include <memory>

#include "engine/talk/user_dict/user_dict.h"

namespace quorlith::python::blocking {

PyTypeObject* user_dict_type();

// A new reference to the dictionary of an argument that must be a blocking UserDict;
// null with the argument's TypeError.
std::shared_ptr<UserDict> user_dict_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::blocking

#pragma once

// `quorlith_core.asyncio.UserDict`: the user dictionary of the asyncio classes. As the
// blocking class, except that `load` and `save` return coroutines whose file work runs
// on the worker pool. The dictionaries of the two flavours do not mix.
//
//   std::shared_ptr<UserDict> words = user_dict_argument(v[0], "user_dict");
//   if (!words) return nullptr;   // only an asyncio UserDict is accepted

#include <Python.h>

#include <memory>

#include "engine/talk/user_dict/user_dict.h"

namespace quorlith::python::asyncio {

PyTypeObject* user_dict_type();

// A new reference to the dictionary of an argument that must be an asyncio UserDict;
// null with the argument's TypeError.
std::shared_ptr<UserDict> user_dict_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::asyncio

#pragma once

// `quorlith_core.asyncio.OpenJtalk`: the text analyzer for programs on an event loop,
// made by awaiting `OpenJtalk.new`; `analyze` and `use_user_dict` return coroutines
// whose work runs on the worker pool. Calling the class is refused. Never closed.
//
//   const OpenJtalk* analyzer = open_jtalk_argument(v[1], "open_jtalk");
//   if (analyzer == nullptr) return nullptr;   // only an asyncio OpenJtalk is accepted

#include <Python.h>

#include "open_jtalk/open_jtalk.h"

namespace quorlith::python::asyncio {

PyTypeObject* open_jtalk_type();

// The analyzer of an argument that must be an asyncio OpenJtalk, borrowed from the
// object; null with the argument's TypeError.
const OpenJtalk* open_jtalk_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::asyncio

#pragma once

// `quorlith_core.blocking.OpenJtalk`: the text analyzer of one dictionary directory,
// shared with every synthesizer built on it. Never closed.
//
// Another member that takes the analyzer as an argument:
//
//   const OpenJtalk* analyzer = open_jtalk_argument(v[1], "open_jtalk");
//   if (analyzer == nullptr) return nullptr;  // "argument 'open_jtalk': 'str' object
//                                             //  cannot be cast as 'OpenJtalk'"
//   OpenJtalk shared = *analyzer;             // a copy shares the same analyzer

#include <Python.h>

#include "open_jtalk/open_jtalk.h"

namespace quorlith::python::blocking {

PyTypeObject* open_jtalk_type();

// The analyzer of an argument that must be a blocking OpenJtalk, borrowed from the
// object; null with the argument's TypeError.
const OpenJtalk* open_jtalk_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::blocking

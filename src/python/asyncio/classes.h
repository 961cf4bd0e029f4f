#pragma once

// The six classes of the submodule `asyncio`, added at start-up in this order:
// Synthesizer, Onnxruntime, OpenJtalk, VoiceModelFile, UserDict, SynthesisStream.

#include <Python.h>

namespace quorlith::python::asyncio {

// Adds the classes to `submodule` with add_attribute (module_attrs.h). False with
// a Python exception set.
bool add_classes(PyObject* submodule);

}  // namespace quorlith::python::asyncio

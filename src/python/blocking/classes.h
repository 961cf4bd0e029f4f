#pragma once

// The six classes of the submodule `blocking`, added at start-up in this order:
// Synthesizer, Onnxruntime, OpenJtalk, VoiceModelFile, UserDict, SynthesisStream.
// Their type objects are declared with the frame (call_frame.h).

#include <Python.h>

namespace quorlith::python::blocking {

// Adds the classes to `submodule` with add_attribute (module_attrs.h). False with
// a Python exception set.
bool add_classes(PyObject* submodule);

}  // namespace quorlith::python::blocking

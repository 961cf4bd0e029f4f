#pragma once

// Adds the six classes of a flavour to its submodule, in this order: Synthesizer,
// Onnxruntime (with its constants), OpenJtalk, VoiceModelFile, UserDict,
// SynthesisStream. False with a Python exception set.

#include <Python.h>

#include "python/module_attrs.h"
#include "python/onnxruntime_members.h"

namespace quorlith::python {

template <class Frame>
bool add_flavour_classes(PyObject* submodule) {
  const auto add = [submodule](const char* name, PyTypeObject* type) {
    return add_attribute(submodule, name, reinterpret_cast<PyObject*>(type));
  };
  return add("Synthesizer", Frame::synthesizer_type()) &&
         OnnxruntimeMembers<Frame>::add_class(submodule) &&
         add("OpenJtalk", Frame::open_jtalk_type()) &&
         add("VoiceModelFile", Frame::voice_model_file_type()) &&
         add("UserDict", Frame::user_dict_type()) &&
         add("SynthesisStream", Frame::synthesis_stream_type());
}

}  // namespace quorlith::python

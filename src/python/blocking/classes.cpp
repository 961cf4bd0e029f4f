#include "python/blocking/classes.h"

#include "python/blocking/onnxruntime.h"
#include "python/blocking/open_jtalk.h"
#include "python/blocking/synthesis_stream_object.h"
#include "python/blocking/synthesizer_cell.h"
#include "python/blocking/user_dict.h"
#include "python/blocking/voice_model_file.h"
#include "python/module_attrs.h"

namespace quorlith::python::blocking {
namespace {

bool add_class(PyObject* submodule, const char* name, PyTypeObject* type) {
  return add_attribute(submodule, name, reinterpret_cast<PyObject*>(type));
}

}  // namespace

bool add_classes(PyObject* submodule) {
  return add_class(submodule, "Synthesizer", synthesizer_type()) &&
         add_onnxruntime_class(submodule) && add_class(submodule, "OpenJtalk", open_jtalk_type()) &&
         add_class(submodule, "VoiceModelFile", voice_model_file_type()) &&
         add_class(submodule, "UserDict", user_dict_type()) &&
         add_class(submodule, "SynthesisStream", synthesis_stream_type());
}

}  // namespace quorlith::python::blocking

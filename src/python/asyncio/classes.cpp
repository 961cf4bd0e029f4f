#include "python/asyncio/classes.h"

#include "python/asyncio/onnxruntime.h"
#include "python/asyncio/open_jtalk.h"
#include "python/asyncio/pool_limit.h"
#include "python/asyncio/user_dict.h"
#include "python/asyncio/voice_model_file.h"
#include "python/module_attrs.h"

namespace quorlith::python::asyncio {
namespace {

bool add_class(PyObject* submodule, const char* name, PyTypeObject* type) {
  return add_attribute(submodule, name, reinterpret_cast<PyObject*>(type));
}

}  // namespace

bool add_classes(PyObject* submodule) {
  configure_worker_pool();
  return add_onnxruntime_class(submodule) && add_class(submodule, "OpenJtalk", open_jtalk_type()) &&
         add_class(submodule, "VoiceModelFile", voice_model_file_type()) &&
         add_class(submodule, "UserDict", user_dict_type());
}

}  // namespace quorlith::python::asyncio

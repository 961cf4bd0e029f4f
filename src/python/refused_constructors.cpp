#include "python/refused_constructors.h"

#include "python/boundary.h"
#include "python/exceptions.h"

namespace quorlith::python {

PyObject* onnxruntime_refused_new(PyTypeObject*, PyObject*, PyObject*) noexcept {
  return guard([]() -> PyObject* {
    return raise_type_error(
        "`Onnxruntime` does not have a normal constructor. Use `Onnxruntime.load_once` or "
        "`Onnxruntime.get` to construct");
  });
}

PyObject* open_jtalk_refused_new(PyTypeObject*, PyObject*, PyObject*) noexcept {
  return guard([]() -> PyObject* {
    return raise_type_error(
        "`OpenJtalk` does not have a normal constructor. Use `OpenJtalk.new` to construct");
  });
}

PyObject* voice_model_file_refused_new(PyTypeObject*, PyObject*, PyObject*) noexcept {
  return guard([]() -> PyObject* {
    return raise_type_error(
        "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` to "
        "construct");
  });
}

}  // namespace quorlith::python

/*
 * Raises TypeError instead of building an object: the tp_new functions hand their arguments and a
 * fixed message to one shared helper and ignore the type argument. No state is kept and no
 * instance is allocated.
 */
#include "python/refused_constructors.h"

#include "python/args.h"
#include "python/exceptions.h"

namespace quorlith::python {
namespace {

// Both extractions run before the message is raised, so an error from reading `args` or `kwargs`
// takes precedence over this TypeError. The extracted values are only tested for failure.
PyObject* refuse(PyObject* args, PyObject* kwargs, const char* message) {
  if (!extract_args(args, "_args") || !extract_kwargs(kwargs, "_kwargs")) return nullptr;
  return raise_type_error(message);
}

}  // namespace

PyObject* onnxruntime_refused_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return refuse(args, kwargs,
                "`Onnxruntime` does not have a normal constructor. Use `Onnxruntime.load_once` "
                "or `Onnxruntime.get` to construct");
}

PyObject* open_jtalk_refused_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return refuse(args, kwargs,
                "`OpenJtalk` does not have a normal constructor. Use `OpenJtalk.new` to "
                "construct");
}

PyObject* voice_model_file_refused_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return refuse(args, kwargs,
                "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` "
                "to construct");
}

PyObject* synthesis_stream_refused_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return refuse(args, kwargs,
                "`SynthesisStream` does not have a constructor. Only "
                "`Synthesizer.streaming_synthesis` can generate the instances.");
}

}  // namespace quorlith::python

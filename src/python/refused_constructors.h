#pragma once

// The constructors of the classes whose instances come from a factory member: calling
// the class, with any arguments, raises TypeError naming that member. One function per
// class serves both flavours; each reads its arguments as the catch-all `_args` and
// `_kwargs` first.
//
//   slot<onnxruntime_refused_new>(Py_tp_new),

#include <Python.h>

namespace quorlith::python {

// "`Onnxruntime` does not have a normal constructor. Use `Onnxruntime.load_once` or
// `Onnxruntime.get` to construct"
PyObject* onnxruntime_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// "`OpenJtalk` does not have a normal constructor. Use `OpenJtalk.new` to construct"
// (the asyncio class only)
PyObject* open_jtalk_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` to
// construct"
PyObject* voice_model_file_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
// "`SynthesisStream` does not have a constructor. Only `Synthesizer.streaming_synthesis`
// can generate the instances."
PyObject* synthesis_stream_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);

}  // namespace quorlith::python

#pragma once

// The constructors of the classes whose instances come from a factory member: calling
// the class, with any arguments, raises TypeError naming that member. One function per
// class serves both flavours.
//
//   {Py_tp_new, reinterpret_cast<void*>(onnxruntime_refused_new)},

#include <Python.h>

namespace quorlith::python {

// "`Onnxruntime` does not have a normal constructor. Use `Onnxruntime.load_once` or
// `Onnxruntime.get` to construct"
PyObject* onnxruntime_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
// "`OpenJtalk` does not have a normal constructor. Use `OpenJtalk.new` to construct"
// (the asyncio class only)
PyObject* open_jtalk_refused_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
// "`VoiceModelFile` does not have a normal constructor. Use `VoiceModelFile.open` to
// construct"
PyObject* voice_model_file_refused_new(PyTypeObject* type, PyObject* args,
                                       PyObject* kwargs) noexcept;

}  // namespace quorlith::python

// The blocking Onnxruntime: its class, and `load_once`, which loads the runtime on
// the calling thread (waiting for another thread's load without the GIL).

#include <string>

#include "python/blocking/call_frame.h"
#include "python/method_table.h"
#include "python/onnxruntime_members.h"
#include "python/refused_constructors.h"

namespace quorlith::python::blocking {
namespace {

using Members = OnnxruntimeMembers<Frame>;

PyObject* load_once(PyObject*, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<LoadOnce>(Frame::kFlavour), call)) return nullptr;
  std::string filename;
  if (!LoadOnce::convert(parsed.values(), &filename)) return nullptr;
  return runtime_object_load_once(Frame::kFlavour, Members::wrap, filename);
}

PyMethodDef methods[] = {
    static_method<Members::get>("get", "get()\n--\n\n"),
    static_method<load_once>(LoadOnce::kName, LoadOnce::kDoc),
    method<Members::supported_devices>("supported_devices", "supported_devices($self)\n--\n\n"),
    kEndOfMethods,
};

}  // namespace

PyTypeObject* onnxruntime_type() {
  static PyType_Slot slots[] = {
      slot<onnxruntime_refused_new>(Py_tp_new),
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<const Onnxruntime*>)},
      slot<Members::repr>(Py_tp_repr),
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell,
                           {"builtins.Onnxruntime", "Onnxruntime($cls, *_args, **_kwargs)\n--\n\n",
                            sizeof(Instance<const Onnxruntime*>), true, slots});
}

}  // namespace quorlith::python::blocking

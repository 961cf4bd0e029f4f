// The blocking Onnxruntime: its class, and `load_once`, which loads the runtime on
// the calling thread (waiting for another thread's load without the GIL).

#include <string>

#include "python/blocking/call_frame.h"
#include "python/method_table.h"
#include "python/onnxruntime_members.h"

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
  return Members::type(methods);
}

}  // namespace quorlith::python::blocking

// The asyncio Onnxruntime: its class, and `load_once`, whose coroutine loads the
// library (or finds it loaded) on the pool and makes the class's instance from the
// outcome afterwards, on the loop.

#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/method_table.h"
#include "python/onnxruntime_members.h"
#include "python/runtime_objects.h"

namespace quorlith::python::asyncio {
namespace {

using Members = OnnxruntimeMembers<Frame>;
using Loaded = Result<const Onnxruntime*>;

PyObject* load_once(PyObject*, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<LoadOnce>(Frame::kFlavour), call)) return nullptr;
  std::string filename;
  if (!LoadOnce::convert(parsed.values(), &filename)) return nullptr;
  auto operation = std::make_unique<TaskOperation<Loaded>>(
      PyRef{},
      [filename = std::move(filename)]() -> std::optional<Opened<Loaded>> {
        return Opened<Loaded>{nullptr, Pool::run([filename] {
                                return load_runtime_once(runtime_library_path(filename));
                              })};
      },
      [](Loaded loaded) {
        return runtime_object_from_outcome(Frame::kFlavour, Members::wrap, loaded);
      });
  return make_coroutine(kOnnxruntimeClassName, LoadOnce::kName, std::move(operation));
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

}  // namespace quorlith::python::asyncio

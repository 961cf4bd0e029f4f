#include "python/asyncio/voice_model_file.h"

#include <optional>
#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "core/voice_model_flavours.h"
#include "python/args.h"
#include "python/asyncio/async_close.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/context_manager.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/blocking/voice_model_file_members.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/refused_constructors.h"

namespace quorlith::python::asyncio {
namespace {

constexpr const char* kClassName = "VoiceModelFile";
using File = std::shared_ptr<const VoiceModelFile>;
using Opening = Result<File>;

struct Traits {
  static PyTypeObject* type() { return voice_model_file_type(); }
  static constexpr const char* kFlavour = asyncio::kFlavour;
  static std::string debug(VoiceModelFileCell& cell) {
    return cell.debug_async([](const File& open) { return debug_text(*open); });
  }
};
using Members = blocking::VoiceModelFileMembers<Traits>;
using Payload = Members::Payload;

Payload* self_file(PyObject* self) {
  return Members::self_file(self);
}

// The new object around a file opened on the pool.
PyObject* opened_object(Opening opened) {
  std::optional<File> file = into_py_result(std::move(opened));
  if (!file) return nullptr;
  return Members::wrap(std::move(*file));
}

QL_ASYNC_METHOD(open) {
  (void)self;
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"path"};
    static constexpr Signature kSignature{"open", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::string path;
    if (!extract_path_arg(v[0], "path", &path)) return nullptr;
    auto operation = std::make_unique<TaskOperation<Opening>>(
        PyRef{},
        [path = std::move(path)]() -> std::optional<Opened<Opening>> {
          return Opened<Opening>{nullptr, open_voice_model_file<asyncs::BlockingThreadPool>(path)};
        },
        &opened_object);
    return make_coroutine(kClassName, "open", std::move(operation));
  });
}

QL_ASYNC_NOARGS(close) {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    return make_coroutine(kClassName, "close",
                          std::make_unique<AsyncClose<File>>(PyRef::borrow(self), file->cell));
  });
}

QL_ASYNC_NOARGS(aenter) {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    return closable_aenter(self, *file->cell);
  });
}

// Closes as `close` does; the arguments are held and ignored, so an exception of the
// block propagates.
QL_ASYNC_METHOD(aexit) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"exc_type", "exc_value", "traceback"};
    static constexpr Signature kSignature{"__aexit__", kClassName, kParams, 3};
    PyObject* v[3];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    auto operation = std::make_unique<AsyncClose<File>>(PyRef::borrow(self), file->cell);
    for (PyObject* arg : v) operation->hold(PyRef::borrow(arg));
    return make_coroutine(kClassName, "__aexit__", std::move(operation));
  });
}

PyMethodDef methods[] = {
    {"open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(open)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "open(path)\n--\n\n"},
    {"close", reinterpret_cast<PyCFunction>(close), METH_NOARGS, "close($self)\n--\n\n"},
    {"__aenter__", reinterpret_cast<PyCFunction>(aenter), METH_NOARGS, "__aenter__($self)\n--\n\n"},
    {"__aexit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(aexit)),
     METH_FASTCALL | METH_KEYWORDS, "__aexit__($self, exc_type, exc_value, traceback)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"id", Members::get_id, nullptr, nullptr, nullptr},
    {"metas", Members::get_metas, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* voice_model_file_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(voice_model_file_refused_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Payload>)},
      {Py_tp_repr, reinterpret_cast<void*>(Members::repr)},
      {Py_tp_methods, methods},
      {Py_tp_getset, getters},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.VoiceModelFile", "VoiceModelFile($cls, *_args, **_kwargs)\n--\n\n",
             sizeof(Instance<Payload>), true, slots});
}

std::shared_ptr<VoiceModelFileCell> voice_model_file_argument(PyObject* obj, const char* name) {
  return Members::argument(obj, name);
}

}  // namespace quorlith::python::asyncio

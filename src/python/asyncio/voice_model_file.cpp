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

struct Payload {
  std::shared_ptr<VoiceModelFileCell> cell;
  PyRef id;     // uuid.UUID
  PyRef metas;  // the same list on every read
};

Payload* self_file(PyObject* self) {
  return receiver<Payload>(self, voice_model_file_type(), kClassName);
}

// The new object around a file opened on the pool.
PyObject* opened_object(Opening opened) {
  std::optional<File> file = into_py_result(std::move(opened));
  if (!file) return nullptr;
  // Should either conversion fail, the file is closed as `file` goes.
  const VoiceModelHeader& header = *(*file)->header();
  PyRef id = PyRef::steal(uuid_to_python(header.id.value));
  if (!id) return nullptr;
  PyRef metas = PyRef::steal(character_metas_to_python(header.metas));
  if (!metas) return nullptr;
  auto cell = std::make_shared<VoiceModelFileCell>(std::move(*file), kClassName);
  return new_instance<Payload>(voice_model_file_type(),
                               Payload{std::move(cell), std::move(id), std::move(metas)});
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

PyObject* get_id(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    return file->id.new_ref().release();
  });
}

PyObject* get_metas(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    return file->metas.new_ref().release();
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

PyObject* repr(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    const std::string debug =
        file->cell->debug_async([](const File& open) { return debug_text(*open); });
    PyRef head = class_repr(kFlavour, kClassName, debug, "> ");
    if (!head) return nullptr;
    PyRef fields = voice_model_file_repr_fields(file->id.get(), file->metas.get());
    if (!fields) return nullptr;
    PyRef joined = PyRef::steal(PyUnicode_Concat(head.get(), fields.get()));
    if (!joined) return nullptr;
    PyRef end = PyRef::steal(PyUnicode_FromString(">"));
    if (!end) return nullptr;
    return PyUnicode_Concat(joined.get(), end.get());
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
    {"id", get_id, nullptr, nullptr, nullptr},
    {"metas", get_metas, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* voice_model_file_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(voice_model_file_refused_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Payload>)},
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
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
  Payload* file = class_argument<Payload>(obj, voice_model_file_type(), kClassName, name);
  return file != nullptr ? file->cell : nullptr;
}

}  // namespace quorlith::python::asyncio

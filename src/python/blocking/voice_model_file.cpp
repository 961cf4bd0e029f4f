#include "python/blocking/voice_model_file.h"

#include <optional>
#include <string>

#include "asyncs/flavour.h"
#include "core/voice_model_flavours.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/voice_model_file_members.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/refused_constructors.h"

namespace quorlith::python::blocking {
namespace {

constexpr const char* kClassName = "VoiceModelFile";

struct Traits {
  static PyTypeObject* type() { return voice_model_file_type(); }
  static constexpr const char* kFlavour = blocking::kFlavour;
  static std::string debug(VoiceModelFileCell& cell) {
    return cell.debug(
        [](const std::shared_ptr<const VoiceModelFile>& open) { return debug_text(*open); });
  }
};
using Members = VoiceModelFileMembers<Traits>;
using Payload = Members::Payload;

Payload* self_file(PyObject* self) {
  return Members::self_file(self);
}

QL_BLOCKING_METHOD(open) {
  (void)self;
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"path"};
    static constexpr Signature kSignature{"open", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::string path;
    if (!extract_path_arg(v[0], "path", &path)) return nullptr;
    std::optional<std::shared_ptr<const VoiceModelFile>> file =
        into_py_result(open_voice_model_file<asyncs::SingleTasked>(std::move(path)));
    if (!file) return nullptr;
    return Members::wrap(std::move(*file));
  });
}

QL_BLOCKING_NOARGS(close) {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    // Keeps the GIL, except to wait for another close that may need it.
    std::shared_ptr<VoiceModelFileCell> cell = file->cell;
    cell->close_blocking(ClosingWait::WithGil);
    Py_RETURN_NONE;
  });
}

QL_BLOCKING_NOARGS(enter) {
  return guard([&]() -> PyObject* {
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    return closable_enter(self, *file->cell);
  });
}

QL_BLOCKING_METHOD(exit) {
  return guard([&]() -> PyObject* {
    if (!parse_exit_arguments(kClassName, args, nargs, kwnames)) return nullptr;
    Payload* file = self_file(self);
    if (file == nullptr) return nullptr;
    std::shared_ptr<VoiceModelFileCell> cell = file->cell;
    cell->close_blocking(ClosingWait::WithGil);
    Py_RETURN_NONE;
  });
}

PyMethodDef methods[] = {
    {"open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(open)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "open(path)\n--\n\n"},
    {"close", reinterpret_cast<PyCFunction>(close), METH_NOARGS, "close($self)\n--\n\n"},
    {"__enter__", reinterpret_cast<PyCFunction>(enter), METH_NOARGS, "__enter__($self)\n--\n\n"},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(exit)),
     METH_FASTCALL | METH_KEYWORDS, "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"},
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

}  // namespace quorlith::python::blocking

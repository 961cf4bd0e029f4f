#pragma once

// The members of `VoiceModelFile` as both flavours share them: what an object holds
// (the open file in its closable cell, and its `id` and `metas`, made once, which stay
// readable after the close), the object around an opened file, the getters, the repr
// and the arguments of `open`. Opening, closing and the context manager are the
// flavours' own.
//
//   std::shared_ptr<VoiceModelFileCell> file =
//       voice_model_file_argument(v[0], Frame::voice_model_file_type(), "model");
//   if (!file) return nullptr;  // "argument 'model': 'str' object cannot be cast as
//                               //  'VoiceModelFile'"
//   auto open = file->read();   // "The `VoiceModelFile` is closed" / "is being closed"

#include <Python.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/voice_model_file.h"
#include "python/args.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/closable.h"
#include "python/meta_records.h"
#include "python/method_table.h"
#include "python/operations.h"
#include "python/py_ref.h"
#include "python/refused_constructors.h"

namespace quorlith::python {

inline constexpr const char* kVoiceModelFileClassName = "VoiceModelFile";

using VoiceModelFileCell = Closable<std::shared_ptr<const VoiceModelFile>>;

struct VoiceModelFileObject {
  std::shared_ptr<VoiceModelFileCell> cell;
  PyRef id;     // uuid.UUID
  PyRef metas;  // the same list on every read
};

inline VoiceModelFileObject* voice_model_file_receiver(PyObject* self, PyTypeObject* type) {
  return receiver<VoiceModelFileObject>(self, type, kVoiceModelFileClassName);
}

// The cell of an argument that must be an instance of `type` (a new reference); null
// with the argument's TypeError.
inline std::shared_ptr<VoiceModelFileCell> voice_model_file_argument(PyObject* obj,
                                                                     PyTypeObject* type,
                                                                     const char* name) {
  VoiceModelFileObject* file =
      class_argument<VoiceModelFileObject>(obj, type, kVoiceModelFileClassName, name);
  return file != nullptr ? file->cell : nullptr;
}

// A new object of `type` around an opened file; should a conversion fail, the file is
// closed as it goes.
PyObject* wrap_voice_model_file(PyTypeObject* type, std::shared_ptr<const VoiceModelFile> file);

// The repr: "<quorlith_core.{flavour}.VoiceModelFile native=<'...'> id=... metas=...>".
PyObject* voice_model_file_repr(Flavour flavour, const VoiceModelFileObject& file);

// open(path)
struct OpenVoiceModelFile {
  static constexpr const char* kClassName = kVoiceModelFileClassName;
  static constexpr const char* kName = "open";
  static constexpr std::array<const char*, 1> kPositional = {"path"};
  static constexpr std::size_t kRequired = 1;
  static constexpr const char* kDoc = "open(path)\n--\n\n";

  static bool convert(std::span<PyObject* const> v, std::string* path) {
    return extract_path_arg(v[0], "path", path);
  }
};

template <class Frame>
struct VoiceModelFileMembers {
  static VoiceModelFileObject* self_file(PyObject* self) {
    return voice_model_file_receiver(self, Frame::voice_model_file_type());
  }

  static PyObject* id(PyObject* self) {
    VoiceModelFileObject* file = self_file(self);
    return file != nullptr ? file->id.new_ref().release() : nullptr;
  }

  static PyObject* metas(PyObject* self) {
    VoiceModelFileObject* file = self_file(self);
    return file != nullptr ? file->metas.new_ref().release() : nullptr;
  }

  static PyObject* repr(PyObject* self) {
    VoiceModelFileObject* file = self_file(self);
    return file != nullptr ? voice_model_file_repr(Frame::kFlavour, *file) : nullptr;
  }

  static PyGetSetDef* getters() {
    static PyGetSetDef table[] = {getter<id>("id"), getter<metas>("metas"), kEndOfGetters};
    return table;
  }

  // The flavour's class, with its own `methods`.
  static PyTypeObject* type(PyMethodDef* methods) {
    static PyType_Slot slots[] = {
        slot<voice_model_file_refused_new>(Py_tp_new),
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<VoiceModelFileObject>)},
        slot<repr>(Py_tp_repr),
        {Py_tp_methods, methods},
        {Py_tp_getset, getters()},
        {0, nullptr},
    };
    static GilOnceCell<PyObject*> cell;
    return class_type_object(
        cell, {"builtins.VoiceModelFile", "VoiceModelFile($cls, *_args, **_kwargs)\n--\n\n",
               sizeof(Instance<VoiceModelFileObject>), true, slots});
  }
};

}  // namespace quorlith::python

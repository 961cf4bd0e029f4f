#pragma once

// The members of `VoiceModelFile` that are the same in both flavours: the new object
// around an opened file, the `id` and `metas` getters and `__repr__`. A flavour's class
// describes itself by a traits type and adds its own `open`, `close` and context manager:
//
//   struct Traits {
//     static PyTypeObject* type();                    // the flavour's class
//     static constexpr const char* kFlavour = "blocking";
//     static std::string debug(VoiceModelFileCell& cell);  // the repr's inner text
//   };
//   using Members = VoiceModelFileMembers<Traits>;

#include <Python.h>

#include <memory>
#include <string>
#include <utility>

#include "core/voice_model_flavours.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/voice_model_file.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/py_ref.h"

namespace quorlith::python::blocking {

template <class Traits>
struct VoiceModelFileMembers {
  static constexpr const char* kClassName = "VoiceModelFile";
  using File = std::shared_ptr<const VoiceModelFile>;

  struct Payload {
    std::shared_ptr<VoiceModelFileCell> cell;
    PyRef id;     // uuid.UUID
    PyRef metas;  // the same list on every read
  };

  static Payload* self_file(PyObject* self) {
    return receiver<Payload>(self, Traits::type(), kClassName);
  }

  // The file's cell of an argument that must be this flavour's VoiceModelFile; null with
  // the argument's TypeError.
  static std::shared_ptr<VoiceModelFileCell> argument(PyObject* obj, const char* name) {
    Payload* file = class_argument<Payload>(obj, Traits::type(), kClassName, name);
    return file != nullptr ? file->cell : nullptr;
  }

  // The new object around an opened file.
  static PyObject* wrap(File file) {
    // Should either conversion fail, the file is closed as `file` goes.
    const VoiceModelHeader& header = *file->header();
    PyRef id = PyRef::steal(uuid_to_python(header.id.value));
    if (!id) return nullptr;
    PyRef metas = PyRef::steal(character_metas_to_python(header.metas));
    if (!metas) return nullptr;
    auto cell = std::make_shared<VoiceModelFileCell>(std::move(file), kClassName);
    return new_instance<Payload>(Traits::type(),
                                 Payload{std::move(cell), std::move(id), std::move(metas)});
  }

  static PyObject* get_id(PyObject* self, void*) noexcept {
    return guard([&]() -> PyObject* {
      Payload* file = self_file(self);
      if (file == nullptr) return nullptr;
      return file->id.new_ref().release();
    });
  }

  static PyObject* get_metas(PyObject* self, void*) noexcept {
    return guard([&]() -> PyObject* {
      Payload* file = self_file(self);
      if (file == nullptr) return nullptr;
      return file->metas.new_ref().release();
    });
  }

  static PyObject* repr(PyObject* self) noexcept {
    return guard([&]() -> PyObject* {
      Payload* file = self_file(self);
      if (file == nullptr) return nullptr;
      const std::string debug = Traits::debug(*file->cell);
      PyRef head = class_repr(Traits::kFlavour, kClassName, debug, "> ");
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
};

}  // namespace quorlith::python::blocking

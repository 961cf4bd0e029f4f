#pragma once

// The members of `UserDict` that are the same in both flavours: the constructor, the
// word members, `import_dict`, `to_dict` and `__repr__`, all synchronous. A flavour's
// class describes itself by a traits type and adds its own `load` and `save`:
//
//   struct Traits {
//     static PyTypeObject* type();                    // the flavour's class
//     static constexpr const char* kFlavour = "blocking";
//     static std::string marker();                    // the repr's flavour marker text
//   };
//   using Members = UserDictMembers<Traits>;
//   {"add_word", QL_FASTCALL(Members::add_word), METH_FASTCALL | METH_KEYWORDS, ...}

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/talk/user_dict/user_dict.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/py_ref.h"

namespace quorlith::python::blocking {

template <class Traits>
struct UserDictMembers {
  static constexpr const char* kClassName = "UserDict";
  using Payload = std::shared_ptr<UserDict>;

  static Payload* self_dict(PyObject* self) {
    return receiver<Payload>(self, Traits::type(), kClassName);
  }

  // The dictionary of an argument that must be this flavour's UserDict (a new
  // reference); null with the argument's TypeError.
  static Payload argument(PyObject* obj, const char* name) {
    Payload* dict = class_argument<Payload>(obj, Traits::type(), kClassName, name);
    return dict != nullptr ? *dict : nullptr;
  }

  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return guard([&]() -> PyObject* {
      static constexpr Signature kSignature{"__new__", kClassName, {}, 0};
      if (!parse_tuple_and_dict(kSignature, args, kwargs, {})) return nullptr;
      return new_instance<Payload>(type, std::make_shared<UserDict>());
    });
  }

  static QL_BLOCKING_METHOD(add_word) {
    return guard([&]() -> PyObject* {
      static constexpr const char* kParams[] = {"word"};
      static constexpr Signature kSignature{"add_word", kClassName, kParams, 1};
      PyObject* v[1];
      if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      std::optional<UserDictWord> word = user_dict_word_from_py(v[0]);
      if (!word) return nullptr;
      return uuid_to_python((*dict)->add_word(std::move(*word)));
    });
  }

  static QL_BLOCKING_METHOD(update_word) {
    return guard([&]() -> PyObject* {
      static constexpr const char* kParams[] = {"word_uuid", "word"};
      static constexpr Signature kSignature{"update_word", kClassName, kParams, 2};
      PyObject* v[2];
      if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      Uuid id;
      if (!extract_uuid(v[0], "word_uuid", &id)) return nullptr;
      std::optional<UserDictWord> word = user_dict_word_from_py(v[1]);
      if (!word) return nullptr;
      return none_or_raise((*dict)->update_word(id, std::move(*word)));
    });
  }

  static QL_BLOCKING_METHOD(remove_word) {
    return guard([&]() -> PyObject* {
      static constexpr const char* kParams[] = {"word_uuid"};
      static constexpr Signature kSignature{"remove_word", kClassName, kParams, 1};
      PyObject* v[1];
      if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      Uuid id;
      if (!extract_uuid(v[0], "word_uuid", &id)) return nullptr;
      return none_or_raise((*dict)->remove_word(id));
    });
  }

  static QL_BLOCKING_METHOD(import_dict) {
    return guard([&]() -> PyObject* {
      static constexpr const char* kParams[] = {"other"};
      static constexpr Signature kSignature{"import_dict", kClassName, kParams, 1};
      PyObject* v[1];
      if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      Payload other = argument(v[0], "other");
      if (!other) return nullptr;
      (*dict)->import_dict(*other);  // a dictionary into itself changes nothing
      Py_RETURN_NONE;
    });
  }

  static QL_BLOCKING_NOARGS(to_dict) {
    return guard([&]() -> PyObject* {
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      // Copied under the lock; the Python objects are made after it is released.
      const UserDictWordMap words = (*dict)->to_dict();
      PyRef out = PyRef::steal(PyDict_New());
      if (!out) return nullptr;
      for (const auto& [id, word] : words) {
        if (!user_dict_word_to_python(out.get(), id, word)) return nullptr;
      }
      return out.release();
    });
  }

  static PyObject* repr(PyObject* self) noexcept {
    return guard([&]() -> PyObject* {
      Payload* dict = self_dict(self);
      if (dict == nullptr) return nullptr;
      const std::string debug = debug_text(**dict, Traits::marker());
      return class_repr(Traits::kFlavour, kClassName, debug).release();
    });
  }
};

}  // namespace quorlith::python::blocking

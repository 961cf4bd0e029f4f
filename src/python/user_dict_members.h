#pragma once

// The members of `UserDict` as both flavours share them: the constructor, the word
// members, `import_dict`, `to_dict` and the repr, all run at the call, and `load` and
// `save`, which run one core operation (operations.h) the flavour's way. The object
// holds a shared reference to the core dictionary; the dictionaries of the two
// flavours do not mix.
//
//   std::shared_ptr<UserDict> words = user_dict_argument(v[0], Frame::user_dict_type(),
//                                                        "user_dict");
//   if (!words) return nullptr;  // "argument 'user_dict': 'int' object cannot be cast
//                                //  as 'UserDict'"

#include <Python.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "engine/talk/user_dict/user_dict.h"
#include "engine/talk/user_dict/user_dict_flavours.h"
#include "python/args.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/meta_records.h"
#include "python/method_table.h"
#include "python/operations.h"
#include "python/py_ref.h"
#include "python/return_values.h"

namespace quorlith::python {

inline constexpr const char* kUserDictClassName = "UserDict";

using UserDictPayload = std::shared_ptr<UserDict>;

// The dictionary of an argument that must be an instance of `type` (a new reference);
// null with the argument's TypeError.
inline UserDictPayload user_dict_argument(PyObject* obj, PyTypeObject* type, const char* name) {
  UserDictPayload* dict = class_argument<UserDictPayload>(obj, type, kUserDictClassName, name);
  return dict != nullptr ? *dict : nullptr;
}

// What `load` and `save` share: the class, the payload, and the one parameter, a path.
struct UserDictFileMember {
  static constexpr const char* kClassName = kUserDictClassName;
  static constexpr std::array<const char*, 1> kPositional = {"path"};
  static constexpr std::size_t kRequired = 1;
  using Payload = UserDictPayload;
  template <class Frame>
  static PyTypeObject* type() {
    return Frame::user_dict_type();
  }

  template <class Frame>
  using Request = std::string;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* path) {
    return extract_path_arg(v[0], "path", path);
  }
};

// load(path): the file is read and parsed by the flavour; its words are merged with
// the GIL at the end, so an asyncio load dropped before it completes never merges.
struct LoadUserDict : UserDictFileMember {
  static constexpr const char* kName = "load";
  static constexpr const char* kDoc = "load($self, path)\n--\n\n";
  template <class Frame>
  static auto run(const Payload&, Request<Frame> path) {
    return Frame::Execution::run([path = std::move(path)] { return read_user_dict_file(path); });
  }
  static PyObject* to_python(const Payload& dict, Result<UserDictWordMap> read) {
    if (!read) return raise_error(read.error());
    dict->merge(*read);
    return none_to_python();
  }
};

// save(path): the words are serialised when the operation starts; the flavour writes
// the file.
struct SaveUserDict : UserDictFileMember {
  static constexpr const char* kName = "save";
  static constexpr const char* kDoc = "save($self, path)\n--\n\n";
  template <class Frame>
  static auto run(const Payload& dict, Request<Frame> path) {
    return save_user_dict<typename Frame::Execution>(*dict, std::move(path));
  }
  static PyObject* to_python(const Payload&, const Result<void>& outcome) {
    return none_or_raise(outcome);
  }
};

template <class Frame>
struct UserDictMembers {
  static UserDictPayload* self_dict(PyObject* self) {
    return receiver<UserDictPayload>(self, Frame::user_dict_type(), kUserDictClassName);
  }

  // The start of a member that runs at the call: the arguments parsed into `parsed`,
  // then the receiver checked. Its dictionary, or null with the error set.
  static UserDictPayload* parse_call(PyObject* self, const Signature& signature,
                                     const FastArgs& call, ParsedArguments& parsed) {
    if (!parsed.parse(signature, call)) return nullptr;
    return self_dict(self);
  }

  // UserDict(): a new, empty dictionary.
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr Signature kSignature{"__new__", kUserDictClassName, kNoParameters, 0};
    ParsedArguments parsed;
    if (!parsed.parse(kSignature, args, kwargs)) return nullptr;
    return new_instance<UserDictPayload>(type, std::make_shared<UserDict>());
  }

  static PyObject* add_word(PyObject* self, const FastArgs& call) {
    static constexpr const char* kParams[] = {"word"};
    static constexpr Signature kSignature{"add_word", kUserDictClassName, kParams, 1};
    ParsedArguments parsed;
    UserDictPayload* dict = parse_call(self, kSignature, call, parsed);
    if (dict == nullptr) return nullptr;
    std::optional<UserDictWord> word = user_dict_word_from_py(parsed.values()[0]);
    if (!word) return nullptr;
    return uuid_to_python((*dict)->add_word(std::move(*word)));
  }

  static PyObject* update_word(PyObject* self, const FastArgs& call) {
    static constexpr const char* kParams[] = {"word_uuid", "word"};
    static constexpr Signature kSignature{"update_word", kUserDictClassName, kParams, 2};
    ParsedArguments parsed;
    UserDictPayload* dict = parse_call(self, kSignature, call, parsed);
    if (dict == nullptr) return nullptr;
    Uuid id;
    if (!extract_uuid(parsed.values()[0], "word_uuid", &id)) return nullptr;
    std::optional<UserDictWord> word = user_dict_word_from_py(parsed.values()[1]);
    if (!word) return nullptr;
    return none_or_raise((*dict)->update_word(id, std::move(*word)));
  }

  static PyObject* remove_word(PyObject* self, const FastArgs& call) {
    static constexpr const char* kParams[] = {"word_uuid"};
    static constexpr Signature kSignature{"remove_word", kUserDictClassName, kParams, 1};
    ParsedArguments parsed;
    UserDictPayload* dict = parse_call(self, kSignature, call, parsed);
    if (dict == nullptr) return nullptr;
    Uuid id;
    if (!extract_uuid(parsed.values()[0], "word_uuid", &id)) return nullptr;
    return none_or_raise((*dict)->remove_word(id));
  }

  static PyObject* import_dict(PyObject* self, const FastArgs& call) {
    static constexpr const char* kParams[] = {"other"};
    static constexpr Signature kSignature{"import_dict", kUserDictClassName, kParams, 1};
    ParsedArguments parsed;
    UserDictPayload* dict = parse_call(self, kSignature, call, parsed);
    if (dict == nullptr) return nullptr;
    UserDictPayload other =
        user_dict_argument(parsed.values()[0], Frame::user_dict_type(), "other");
    if (!other) return nullptr;
    (*dict)->import_dict(*other);  // a dictionary into itself changes nothing
    return none_to_python();
  }

  static PyObject* to_dict(PyObject* self) {
    UserDictPayload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    // Copied under the lock; the Python objects are made after it is released.
    const UserDictWordMap words = (*dict)->to_dict();
    PyRef out = PyRef::steal(PyDict_New());
    if (!out) return nullptr;
    for (const auto& [id, word] : words) {
      if (!user_dict_word_to_python(out.get(), id, word)) return nullptr;
    }
    return out.release();
  }

  static PyObject* repr(PyObject* self) {
    UserDictPayload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    const std::string marker = debug_text(asyncs::FlavourMarker<typename Frame::Execution>{});
    return class_repr(flavour_name(Frame::kFlavour), kUserDictClassName, debug_text(**dict, marker))
        .release();
  }

  // The table: `load` and `save` through the flavour's frame, then the shared members.
  static PyMethodDef* methods() {
    static PyMethodDef table[] = {
        method<Frame::template object_member<LoadUserDict>>(LoadUserDict::kName,
                                                            LoadUserDict::kDoc),
        method<Frame::template object_member<SaveUserDict>>(SaveUserDict::kName,
                                                            SaveUserDict::kDoc),
        method<add_word>("add_word", "add_word($self, word)\n--\n\n"),
        method<update_word>("update_word", "update_word($self, word_uuid, word)\n--\n\n"),
        method<remove_word>("remove_word", "remove_word($self, word_uuid)\n--\n\n"),
        method<import_dict>("import_dict", "import_dict($self, other)\n--\n\n"),
        method<to_dict>("to_dict", "to_dict($self)\n--\n\n"),
        kEndOfMethods,
    };
    return table;
  }

  // The class, the same in both flavours but for its members' frames.
  static PyTypeObject* type() {
    static PyType_Slot slots[] = {
        slot<construct>(Py_tp_new),
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<UserDictPayload>)},
        slot<repr>(Py_tp_repr),
        {Py_tp_methods, methods()},
        {0, nullptr},
    };
    static GilOnceCell<PyObject*> cell;
    return class_type_object(cell, {"builtins.UserDict", "UserDict()\n--\n\n",
                                    sizeof(Instance<UserDictPayload>), true, slots});
  }
};

}  // namespace quorlith::python

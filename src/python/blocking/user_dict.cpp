/*
 * Gives Python a class whose instances hold a shared pointer to a word dictionary, and forwards
 * Python calls to it. The methods that take arguments parse them, check the receiver and convert
 * the values before they touch the dictionary, so a rejected argument leaves it unchanged.
 * Failures return null with a Python exception set, and guard turns C++ exceptions into Python
 * ones. Because the pointer is shared, C++ code that obtained it through user_dict_argument sees
 * later edits and can outlive the Python object. One type object, made on first use, serves both
 * the receiver and the argument checks.
 */
#include "python/blocking/user_dict.h"

#include <optional>
#include <string>

#include "asyncs/flavour.h"
#include "engine/talk/user_dict/user_dict_flavours.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/once_cell.h"
#include "python/py_ref.h"

namespace quorlith::python::blocking {
namespace {

constexpr const char* kClassName = "UserDict";
using Payload = std::shared_ptr<UserDict>;

// The result points at the shared pointer stored inside the Python object, so it is valid only as
// long as self is. Null means the exception is already set.
Payload* self_dict(PyObject* self) {
  return receiver<Payload>(self, user_dict_type(), kClassName);
}

// The signature has no parameters, so passing any argument is an error. Each successful call makes
// a new, separate dictionary.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr Signature kSignature{"__new__", kClassName, {}, 0};
    if (!parse_tuple_and_dict(kSignature, args, kwargs, {})) return nullptr;
    return new_instance<Payload>(type, std::make_shared<UserDict>());
  });
}

// load(path) and save(path).
template <class Run>
PyObject* file_member(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Run run) {
  // The member name varies between callers, so the signature below is built on each call, while
  // the parameter list can be static.
  static constexpr const char* kParams[] = {"path"};
  const Signature signature{member, kClassName, kParams, 1};
  PyObject* v[1];
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  Payload* dict = self_dict(self);
  if (dict == nullptr) return nullptr;
  std::string path;
  if (!extract_path_arg(v[0], "path", &path)) return nullptr;
  // run receives the path by move and returns a result: success becomes None, an error becomes the
  // Python exception.
  return none_or_raise(run(*dict, std::move(path)));
}

QL_BLOCKING_METHOD(load) {
  return guard([&] {
    return file_member("load", self, args, nargs, kwnames, [](const Payload& dict, std::string p) {
      // Passes the shared pointer itself, whereas save passes a reference to the dictionary behind
      // it.
      return load_user_dict<asyncs::SingleTasked>(dict, std::move(p));
    });
  });
}

QL_BLOCKING_METHOD(save) {
  return guard([&] {
    return file_member("save", self, args, nargs, kwnames, [](const Payload& dict, std::string p) {
      return save_user_dict<asyncs::SingleTasked>(*dict, std::move(p));
    });
  });
}

QL_BLOCKING_METHOD(add_word) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"word"};
    static constexpr Signature kSignature{"add_word", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    std::optional<UserDictWord> word = user_dict_word_from_py(v[0]);
    if (!word) return nullptr;
    // The UUID comes from add_word and is what update_word and remove_word later expect as
    // word_uuid.
    return uuid_to_python((*dict)->add_word(std::move(*word)));
  });
}

QL_BLOCKING_METHOD(update_word) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"word_uuid", "word"};
    static constexpr Signature kSignature{"update_word", kClassName, kParams, 2};
    PyObject* v[2];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    Uuid id;
    // The id is converted before the word, so when both are bad the exception is about word_uuid.
    if (!extract_uuid(v[0], "word_uuid", &id)) return nullptr;
    std::optional<UserDictWord> word = user_dict_word_from_py(v[1]);
    if (!word) return nullptr;
    // The whole replacement word is ready by now, so a word that fails conversion never reaches
    // the dictionary.
    return none_or_raise((*dict)->update_word(id, std::move(*word)));
  });
}

QL_BLOCKING_METHOD(remove_word) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"word_uuid"};
    static constexpr Signature kSignature{"remove_word", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    Uuid id;
    if (!extract_uuid(v[0], "word_uuid", &id)) return nullptr;
    // An error from the removal is raised as an exception; success returns None.
    return none_or_raise((*dict)->remove_word(id));
  });
}

QL_BLOCKING_METHOD(import_dict) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"other"};
    static constexpr Signature kSignature{"import_dict", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    // This is a reference of its own, which keeps the source dictionary alive through the import.
    // Null means the exception is already set.
    Payload other = user_dict_argument(v[0], "other");
    if (!other) return nullptr;
    (*dict)->import_dict(*other);  // a dictionary into itself changes nothing
    Py_RETURN_NONE;
  });
}

QL_BLOCKING_NOARGS(to_dict) {
  return guard([&]() -> PyObject* {
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    // Copied under the lock; the Python objects are made after it is released.
    const UserDictWordMap words = (*dict)->to_dict();
    // Held by a PyRef so that an early return, such as a failed conversion halfway through the
    // words, frees the partly filled dict. release then hands the reference to the caller.
    PyRef out = PyRef::steal(PyDict_New());
    if (!out) return nullptr;
    for (const auto& [id, word] : words) {
      if (!user_dict_word_to_python(out.get(), id, word)) return nullptr;
    }
    return out.release();
  });
}

PyObject* repr(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    Payload* dict = self_dict(self);
    if (dict == nullptr) return nullptr;
    // Built from the inside out: the flavour marker's text is made first, then placed in the
    // dictionary's text, which class_repr finally wraps with the flavour and class name.
    const std::string debug = debug_text(**dict, debug_text(asyncs::FlavourMarker<asyncs::SingleTasked>{}));
    return class_repr(kFlavour, kClassName, debug).release();
  });
}

// Here the full text signature is passed in, so its name must be kept equal to the entry's by
// hand.
#define QL_FASTCALL_ENTRY(name, fn, signature)                             \
  {                                                                        \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, signature                           \
  }

// CPython keeps pointing into this table, so it needs static storage, and the null row marks its
// end. to_dict is cast directly because a METH_NOARGS function already has the two parameters of
// PyCFunction.
PyMethodDef methods[] = {
    QL_FASTCALL_ENTRY("load", load, "load($self, path)\n--\n\n"),
    QL_FASTCALL_ENTRY("save", save, "save($self, path)\n--\n\n"),
    QL_FASTCALL_ENTRY("add_word", add_word, "add_word($self, word)\n--\n\n"),
    QL_FASTCALL_ENTRY("update_word", update_word, "update_word($self, word_uuid, word)\n--\n\n"),
    QL_FASTCALL_ENTRY("remove_word", remove_word, "remove_word($self, word_uuid)\n--\n\n"),
    QL_FASTCALL_ENTRY("import_dict", import_dict, "import_dict($self, other)\n--\n\n"),
    {"to_dict", reinterpret_cast<PyCFunction>(to_dict), METH_NOARGS, "to_dict($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The cell keeps the type object between calls. The instance size, the dealloc slot and construct
// must all use the same Payload, or memory would be laid out and destroyed as different types.
PyTypeObject* user_dict_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(construct)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Payload>)},
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.UserDict", "UserDict()\n--\n\n", sizeof(Instance<Payload>), true, slots});
}

// Copies the pointer, not the words: the caller shares the dictionary with the Python object.
std::shared_ptr<UserDict> user_dict_argument(PyObject* obj, const char* name) {
  Payload* dict = class_argument<Payload>(obj, user_dict_type(), kClassName, name);
  return dict != nullptr ? *dict : nullptr;
}

}  // namespace quorlith::python::blocking

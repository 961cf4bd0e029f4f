/*
 * Builds the Python type of a user dictionary whose file work is awaited. load and save both go
 * through file_member, which checks the arguments and packs two steps into a TaskOperation: one
 * starts the pool work, the other turns its result into a return value or an exception. The
 * remaining methods are the blocking class's own members, instantiated with Traits.
 */
#include "python/asyncio/user_dict.h"

#include <memory>
#include <optional>
#include <string>

#include "asyncs/flavour.h"
#include "engine/talk/user_dict/user_dict_flavours.h"
#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/blocking/user_dict_members.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/once_cell.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {
namespace {

constexpr const char* kClassName = "UserDict";
using Payload = std::shared_ptr<UserDict>;

// Ties the shared members to this class: through type() they work with the asyncio type object,
// not the blocking one.
struct Traits {
  static PyTypeObject* type() { return user_dict_type(); }
  static constexpr const char* kFlavour = asyncio::kFlavour;
  static std::string marker() {
    return debug_text(asyncs::FlavourMarker<asyncs::BlockingThreadPool>{});
  }
};
using Members = blocking::UserDictMembers<Traits>;

Payload* self_dict(PyObject* self) {
  return Members::self_dict(self);
}

// load(path) and save(path): the path is converted at the call; once awaited, `open`
// starts the file work on the pool from the dictionary and `finish` completes it on
// the loop.
template <class T, class Open, class Finish>
PyObject* file_member(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Open open, Finish finish) {
  static constexpr const char* kParams[] = {"path"};
  const Signature signature{member, kClassName, kParams, 1};
  PyObject* v[1];
  // This and the path conversion fail before a coroutine exists, so a bad argument raises from the
  // call itself and not from the await.
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  std::string path;
  if (!extract_path_arg(v[0], "path", &path)) return nullptr;
  Payload* dict = self_dict(self);
  if (dict == nullptr) return nullptr;
  // Each step captures its own copy of the shared_ptr, so the dictionary stays alive for as long
  // as either step does, whatever happens to the local pointer into self.
  auto operation = std::make_unique<TaskOperation<T>>(
      PyRef::borrow(self),
      [dict = *dict, path = std::move(path), open]() -> std::optional<Opened<T>> {
        return Opened<T>{nullptr, open(dict, path)};
      },
      [dict = *dict, finish](T done) -> PyObject* { return finish(*dict, std::move(done)); });
  return make_coroutine(kClassName, member, std::move(operation));
}

// The file is read and parsed on the pool; its words are merged on the loop, so a load
// dropped before it completes never merges.
QL_ASYNC_METHOD(load) {
  return guard([&] {
    return file_member<Result<UserDictWordMap>>(
        "load", self, args, nargs, kwnames,
        [](const Payload&, std::string path) {
          // The path moves into the pool's task because the parameter ends when this lambda
          // returns. The dictionary is left out of the capture, so the pool thread never touches
          // it.
          return asyncs::BlockingThreadPool::run(
              [path = std::move(path)] { return read_user_dict_file(path); });
        },
        [](UserDict& dict, Result<UserDictWordMap> read) -> PyObject* {
          // A failed read raises here, before the merge, and leaves the dictionary as it was.
          if (!read) return raise_error(read.error());
          dict.merge(*read);
          Py_RETURN_NONE;
        });
  });
}

// The words are serialised when the coroutine first runs; the pool writes the file.
QL_ASYNC_METHOD(save) {
  return guard([&] {
    return file_member<Result<void>>(
        "save", self, args, nargs, kwnames,
        [](const Payload& dict, std::string path) {
          // A word added between calling save and first awaiting it is still written; one added
          // while the pool is writing is not.
          return save_user_dict<asyncs::BlockingThreadPool>(*dict, std::move(path));
        },
        [](UserDict&, Result<void> saved) -> PyObject* { return none_or_raise(saved); });
  });
}

// METH_FASTCALL with METH_KEYWORDS tells the interpreter the real parameter list, which differs
// from PyCFunction's; the step through void (*)() keeps compilers from warning about the
// mismatched function types. An entry must therefore have exactly the signature that these flags
// promise.
#define QL_FASTCALL_ENTRY(name, fn, signature)                             \
  {                                                                        \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, signature                           \
  }

// The interpreter reads the text before the "--" line as the method's signature for inspect and
// help, so it must name the same parameters as the parsing code, such as "path" in kParams. The
// all-null entry ends the table.
PyMethodDef methods[] = {
    QL_FASTCALL_ENTRY("load", load, "load($self, path)\n--\n\n"),
    QL_FASTCALL_ENTRY("save", save, "save($self, path)\n--\n\n"),
    QL_FASTCALL_ENTRY("add_word", Members::add_word, "add_word($self, word)\n--\n\n"),
    QL_FASTCALL_ENTRY("update_word", Members::update_word,
                      "update_word($self, word_uuid, word)\n--\n\n"),
    QL_FASTCALL_ENTRY("remove_word", Members::remove_word, "remove_word($self, word_uuid)\n--\n\n"),
    QL_FASTCALL_ENTRY("import_dict", Members::import_dict, "import_dict($self, other)\n--\n\n"),
    {"to_dict", reinterpret_cast<PyCFunction>(Members::to_dict), METH_NOARGS,
     "to_dict($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* user_dict_type() {
  // The deallocator and the instance size below must name the same Payload, since one destroys
  // what the other makes room for.
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(Members::construct)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Payload>)},
      {Py_tp_repr, reinterpret_cast<void*>(Members::repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.UserDict", "UserDict()\n--\n\n", sizeof(Instance<Payload>), true, slots});
}

std::shared_ptr<UserDict> user_dict_argument(PyObject* obj, const char* name) {
  return Members::argument(obj, name);
}

}  // namespace quorlith::python::asyncio

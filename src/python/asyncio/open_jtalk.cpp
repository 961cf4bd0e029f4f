#include "python/asyncio/open_jtalk.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "engine/talk/text_analysis.h"
#include "engine/talk/user_dict/use_user_dict.h"
#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/asyncio/user_dict.h"
#include "python/blocking/open_jtalk_members.h"
#include "python/class_repr.h"
#include "python/once_cell.h"
#include "python/refused_constructors.h"
#include "python/talk_records.h"

namespace quorlith::python::asyncio {
namespace {

constexpr const char* kClassName = "OpenJtalk";

struct Traits {
  static PyTypeObject* type() { return open_jtalk_type(); }
  static constexpr const char* kFlavour = asyncio::kFlavour;
};
using Members = blocking::OpenJtalkMembers<Traits>;
using Pool = asyncs::BlockingThreadPool;
using Phrases = Result<std::vector<AccentPhrase>>;

// new(open_jtalk_dict_dir): the dictionary is loaded on the pool; the instance is made
// on the loop.
QL_ASYNC_METHOD(new_method) {
  (void)self;
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"open_jtalk_dict_dir"};
    static constexpr Signature kSignature{"new", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::string dict_dir;
    if (!extract_open_jtalk_dict_dir(v[0], "open_jtalk_dict_dir", &dict_dir)) return nullptr;
    auto operation = std::make_unique<TaskOperation<Result<OpenJtalk>>>(
        PyRef{},
        [dict_dir = std::move(dict_dir)]() -> std::optional<Opened<Result<OpenJtalk>>> {
          return Opened<Result<OpenJtalk>>{
              nullptr, Pool::run([dict_dir] { return OpenJtalk::create(dict_dir); })};
        },
        [](Result<OpenJtalk> created) -> PyObject* {
          std::optional<OpenJtalk> analyzer = into_py_result(std::move(created));
          if (!analyzer) return nullptr;
          return new_instance<OpenJtalk>(open_jtalk_type(), std::move(*analyzer));
        });
    return make_coroutine(kClassName, "new", std::move(operation));
  });
}

QL_ASYNC_METHOD(analyze) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"text"};
    static constexpr Signature kSignature{"analyze", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::string text;
    if (!extract_text_arg(v[0], "text", &text)) return nullptr;
    OpenJtalk* analyzer = Members::self_analyzer(self);
    if (analyzer == nullptr) return nullptr;
    auto operation = std::make_unique<TaskOperation<Phrases>>(
        PyRef::borrow(self),
        [analyzer = *analyzer, text = std::move(text)]() -> std::optional<Opened<Phrases>> {
          return Opened<Phrases>{nullptr, text_to_accent_phrases<Pool>(analyzer, text)};
        },
        [](Phrases phrases) -> PyObject* {
          std::optional<std::vector<AccentPhrase>> value = into_py_result(std::move(phrases));
          if (!value) return nullptr;
          return accent_phrases_to_python(*value);
        });
    return make_coroutine(kClassName, "analyze", std::move(operation));
  });
}

// The words that count are those of the dictionary when the coroutine first runs.
QL_ASYNC_METHOD(use_user_dict_method) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"user_dict"};
    static constexpr Signature kSignature{"use_user_dict", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::shared_ptr<UserDict> words = user_dict_argument(v[0], "user_dict");
    if (!words) return nullptr;
    OpenJtalk* analyzer = Members::self_analyzer(self);
    if (analyzer == nullptr) return nullptr;
    auto operation = std::make_unique<TaskOperation<Result<void>>>(
        PyRef::borrow(self),
        [analyzer = *analyzer, words = std::move(words)]() -> std::optional<Opened<Result<void>>> {
          return Opened<Result<void>>{nullptr, use_user_dict<Pool>(analyzer, *words)};
        },
        [](Result<void> used) -> PyObject* {
          if (!into_py_result(std::move(used))) return nullptr;
          Py_RETURN_NONE;
        });
    return make_coroutine(kClassName, "use_user_dict", std::move(operation));
  });
}

PyMethodDef methods[] = {
    {"new", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(new_method)),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "new(open_jtalk_dict_dir)\n--\n\n"},
    {"use_user_dict",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(use_user_dict_method)),
     METH_FASTCALL | METH_KEYWORDS, "use_user_dict($self, user_dict)\n--\n\n"},
    {"analyze", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(analyze)),
     METH_FASTCALL | METH_KEYWORDS, "analyze($self, text)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* open_jtalk_type() {
  static PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(open_jtalk_refused_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<OpenJtalk>)},
      {Py_tp_repr, reinterpret_cast<void*>(Members::repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell,
                           {"builtins.OpenJtalk", "OpenJtalk($cls, *_args, **_kwargs)\n--\n\n",
                            sizeof(Instance<OpenJtalk>), true, slots});
}

const OpenJtalk* open_jtalk_argument(PyObject* obj, const char* name) {
  return Members::argument(obj, name);
}

}  // namespace quorlith::python::asyncio

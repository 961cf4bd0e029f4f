#include "python/blocking/open_jtalk.h"

#include <string>
#include <string_view>
#include <vector>

#include "asyncs/flavour.h"
#include "engine/talk/text_analysis.h"
#include "engine/talk/user_dict/use_user_dict.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/open_jtalk_members.h"
#include "python/blocking/user_dict.h"
#include "python/class_repr.h"
#include "python/once_cell.h"
#include "python/talk_records.h"

namespace quorlith::python::blocking {
namespace {

constexpr const char* kClassName = "OpenJtalk";

struct Traits {
  static PyTypeObject* type() { return open_jtalk_type(); }
  static constexpr const char* kFlavour = blocking::kFlavour;
};
using Members = OpenJtalkMembers<Traits>;

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"open_jtalk_dict_dir"};
    static constexpr Signature kSignature{"__new__", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_tuple_and_dict(kSignature, args, kwargs, v)) return nullptr;
    std::string dict_dir;
    if (!extract_open_jtalk_dict_dir(v[0], "open_jtalk_dict_dir", &dict_dir)) return nullptr;
    std::optional<OpenJtalk> analyzer = into_py_result(OpenJtalk::create(std::move(dict_dir)));
    if (!analyzer) return nullptr;
    return new_instance<OpenJtalk>(type, std::move(*analyzer));
  });
}

QL_BLOCKING_METHOD(analyze) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"text"};
    static constexpr Signature kSignature{"analyze", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    OpenJtalk* analyzer = Members::self_analyzer(self);
    if (analyzer == nullptr) return nullptr;
    std::string_view text;
    if (!extract_text_arg(v[0], "text", &text)) return nullptr;
    std::optional<std::vector<AccentPhrase>> phrases =
        into_py_result(text_to_accent_phrases<asyncs::SingleTasked>(*analyzer, text));
    if (!phrases) return nullptr;
    return accent_phrases_to_python(*phrases);
  });
}

QL_BLOCKING_METHOD(use_user_dict_method) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"user_dict"};
    static constexpr Signature kSignature{"use_user_dict", kClassName, kParams, 1};
    PyObject* v[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    OpenJtalk* analyzer = Members::self_analyzer(self);
    if (analyzer == nullptr) return nullptr;
    // Our own reference: the dictionary stays alive should the object go meanwhile.
    std::shared_ptr<UserDict> words = user_dict_argument(v[0], "user_dict");
    if (!words) return nullptr;
    return none_or_raise(use_user_dict<asyncs::SingleTasked>(*analyzer, *words));
  });
}

PyMethodDef methods[] = {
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
      {Py_tp_new, reinterpret_cast<void*>(construct)},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<OpenJtalk>)},
      {Py_tp_repr, reinterpret_cast<void*>(Members::repr)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell, {"builtins.OpenJtalk", "OpenJtalk(open_jtalk_dict_dir)\n--\n\n",
                                  sizeof(Instance<OpenJtalk>), true, slots});
}

const OpenJtalk* open_jtalk_argument(PyObject* obj, const char* name) {
  return Members::argument(obj, name);
}

}  // namespace quorlith::python::blocking

// The blocking OpenJtalk: its class and its constructor, which loads the dictionary on
// the calling thread.

#include <string>
#include <utility>

#include "python/blocking/call_frame.h"
#include "python/method_table.h"
#include "python/open_jtalk_members.h"

namespace quorlith::python::blocking {
namespace {

// Arguments and dictionary are dealt with before any Python object is made, so a failure at either
// stage leaves no half-built instance behind.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static constexpr Signature kSignature{"__new__", kOpenJtalkClassName, kOpenJtalkDictDir, 1};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, args, kwargs)) return nullptr;
  std::string dict_dir;
  if (!extract_open_jtalk_dict_dir(parsed.values()[0], "open_jtalk_dict_dir", &dict_dir)) {
    return nullptr;
  }
  // The path is moved into the loader and must not be read afterwards.
  Result<OpenJtalk> analyzer = OpenJtalk::create(std::move(dict_dir));
  if (!analyzer) return raise_error(analyzer.error());
  // Uses the type that was called, as `tp_new` expects, rather than looking up the class again.
  return new_instance<OpenJtalk>(type, std::move(*analyzer));
}

// The type refers to this table for as long as it exists, so it has static storage and must end
// with the closing entry.
PyMethodDef methods[] = {
    method<Frame::object_member<UseUserDict>>(UseUserDict::kName, UseUserDict::kDoc),
    method<Frame::object_member<Analyze>>(Analyze::kName, Analyze::kDoc),
    kEndOfMethods,
};

}  // namespace

PyTypeObject* open_jtalk_type() {
  // Deallocation and the instance size below must name the same payload type that `construct`
  // stores.
  static PyType_Slot slots[] = {
      slot<construct>(Py_tp_new),
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<OpenJtalk>)},
      slot<OpenJtalkMembers<Frame>::repr>(Py_tp_repr),
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell, {"builtins.OpenJtalk", "OpenJtalk(open_jtalk_dict_dir)\n--\n\n",
                                  sizeof(Instance<OpenJtalk>), true, slots});
}

}  // namespace quorlith::python::blocking

// The asyncio OpenJtalk: its class, made by awaiting `OpenJtalk.new` (the dictionary
// is loaded on the pool, the instance made on the loop); calling the class is refused.

#include <string>
#include <utility>

#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/method_table.h"
#include "python/open_jtalk_members.h"
#include "python/refused_constructors.h"

namespace quorlith::python::asyncio {
namespace {

using Created = Result<OpenJtalk>;

// new(open_jtalk_dict_dir)
PyObject* new_member(PyObject*, const FastArgs& call) {
  static constexpr Signature kSignature{"new", kOpenJtalkClassName, kOpenJtalkDictDir, 1};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, call)) return nullptr;
  std::string dict_dir;
  // Converted at the call, so a bad path raises from `new(...)` itself and not from the await.
  if (!extract_open_jtalk_dict_dir(parsed.values()[0], "open_jtalk_dict_dir", &dict_dir)) {
    return nullptr;
  }
  // There is no receiver, as `new` is static: TaskOperation skips the empty PyRef, so the garbage
  // collector finds no held object to visit.
  auto operation = std::make_unique<TaskOperation<Created>>(
      PyRef{},
      [dict_dir = std::move(dict_dir)]() -> std::optional<Opened<Created>> {
        // Reached at the first poll, so a coroutine that is never awaited loads no dictionary. The
        // lease is null because no closable cell is read. The job captures its own copy of the
        // path, so it does not depend on how long the operation lives.
        return Opened<Created>{nullptr,
                               Pool::run([dict_dir] { return OpenJtalk::create(dict_dir); })};
      },
      [](Created created) -> PyObject* {
        // A failed load surfaces here, as the exception of the await; no instance is made.
        if (!created) return raise_error(created.error());
        return new_instance<OpenJtalk>(open_jtalk_type(), std::move(*created));
      });
  return make_coroutine(kOpenJtalkClassName, "new", std::move(operation));
}

PyMethodDef methods[] = {
    static_method<new_member>("new", "new(open_jtalk_dict_dir)\n--\n\n"),
    method<Frame::object_member<UseUserDict>>(UseUserDict::kName, UseUserDict::kDoc),
    method<Frame::object_member<Analyze>>(Analyze::kName, Analyze::kDoc),
    kEndOfMethods,
};

}  // namespace

PyTypeObject* open_jtalk_type() {
  static PyType_Slot slots[] = {
      slot<open_jtalk_refused_new>(Py_tp_new),
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<OpenJtalk>)},
      slot<OpenJtalkMembers<Frame>::repr>(Py_tp_repr),
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  // Static, like `slots`: the finish of `new` asks for the type at each instance and must get the
  // same one.
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell,
                           {"builtins.OpenJtalk", "OpenJtalk($cls, *_args, **_kwargs)\n--\n\n",
                            sizeof(Instance<OpenJtalk>), true, slots});
}

}  // namespace quorlith::python::asyncio

#pragma once

// Entries of the tables of the module's classes and functions. A member is a plain
// function; its entry wraps it in the interpreter's calling convention and in the
// failure boundary (boundary.h), and chooses the convention by the function's own
// parameters:
//
//   PyObject* remove_word(PyObject* self, const FastArgs& call);  // (self, *args, **kwargs)
//   PyObject* to_dict(PyObject* self);                            // (self), no arguments
//   PyObject* repr(PyObject* self);
//
//   PyMethodDef methods[] = {
//       method<remove_word>("remove_word", "remove_word($self, word_uuid)\n--\n\n"),
//       method<to_dict>("to_dict", "to_dict($self)\n--\n\n"),
//       static_method<load_once>("load_once", "load_once(*, filename=...)\n--\n\n"),
//       kEndOfMethods,
//   };
//   PyGetSetDef getters[] = {getter<get_id>("id"), kEndOfGetters};
//   PyType_Slot slots[] = {slot<repr>(Py_tp_repr), ..., {0, nullptr}};
//
// A static member gets null for `self`. Texts must live for the life of the process
// (literals).

#include <Python.h>

#include <type_traits>

#include "python/arguments.h"
#include "python/boundary.h"

namespace quorlith::python {

namespace method_table_detail {

template <auto Body>
constexpr bool kTakesArgs =
    std::is_invocable_r_v<PyObject*, decltype(Body), PyObject*, const FastArgs&>;
template <auto Body>
constexpr bool kTakesSelf = std::is_invocable_r_v<PyObject*, decltype(Body), PyObject*>;
template <auto Body>
constexpr bool kConstructs =
    std::is_invocable_r_v<PyObject*, decltype(Body), PyTypeObject*, PyObject*, PyObject*>;

template <auto Body>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* { return Body(self, FastArgs{args, nargs, kwnames}); });
}

template <auto Body>
PyObject* unary(PyObject* self) noexcept {
  return guard([&]() -> PyObject* { return Body(self); });
}

template <auto Body>
PyObject* no_args(PyObject* self, PyObject*) noexcept {
  return guard([&]() -> PyObject* { return Body(self); });
}

template <auto Body>
PyObject* get(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* { return Body(self); });
}

template <auto Body>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* { return Body(type, args, kwargs); });
}

template <auto Body>
PyMethodDef entry(const char* name, const char* doc, int flags) {
  if constexpr (kTakesArgs<Body>) {
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<Body>)),
            METH_FASTCALL | METH_KEYWORDS | flags, doc};
  } else {
    static_assert(kTakesSelf<Body>, "a member takes (self) or (self, const FastArgs&)");
    return {name, &no_args<Body>, METH_NOARGS | flags, doc};
  }
}

}  // namespace method_table_detail

// An instance member (a bound method).
template <auto Body>
PyMethodDef method(const char* name, const char* doc) {
  return method_table_detail::entry<Body>(name, doc, 0);
}

// A static member, called on the class; `self` is null.
template <auto Body>
PyMethodDef static_method(const char* name, const char* doc) {
  return method_table_detail::entry<Body>(name, doc, METH_STATIC);
}

// A read-only attribute.
template <auto Body>
PyGetSetDef getter(const char* name) {
  static_assert(method_table_detail::kTakesSelf<Body>, "a getter takes (self)");
  return {name, &method_table_detail::get<Body>, nullptr, nullptr, nullptr};
}

// A type slot: a unary one (repr, iter, next, aiter, anext) or the constructor.
template <auto Body>
PyType_Slot slot(int id) {
  if constexpr (method_table_detail::kConstructs<Body>) {
    return {id, reinterpret_cast<void*>(&method_table_detail::construct<Body>)};
  } else {
    static_assert(method_table_detail::kTakesSelf<Body>, "a slot takes (self) or constructs");
    return {id, reinterpret_cast<void*>(&method_table_detail::unary<Body>)};
  }
}

inline constexpr PyMethodDef kEndOfMethods{nullptr, nullptr, 0, nullptr};
inline constexpr PyGetSetDef kEndOfGetters{nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace quorlith::python

#pragma once

// The frame every member of the blocking classes follows, in this order: the body
// runs inside the failure boundary (boundary.h); the arguments are parsed
// (arguments.h, "Class.member()" in the messages, "__new__" for constructors); the
// receiver is checked; each argument is converted, a plain TypeError getting the
// prefix "argument 'name': "; the object's closable cell is read (no waiting: a
// close in progress or done is a ValueError); the core operation runs on the
// calling thread with the GIL held; the read is let go; the result or the core's
// error is converted.
//
//   QL_BLOCKING_METHOD(user_dict_remove_word) {
//     return guard([&]() -> PyObject* {
//       static constexpr const char* kParams[] = {"word_uuid"};
//       static constexpr Signature kSignature{"remove_word", "UserDict", kParams, 1};
//       PyObject* v[1];
//       if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
//       auto* dict = receiver<std::shared_ptr<UserDict>>(self, user_dict_type(), "UserDict");
//       if (dict == nullptr) return nullptr;
//       Uuid id;
//       if (!extract_uuid(v[0], "word_uuid", &id)) return nullptr;
//       return none_or_raise((*dict)->remove_word(id));
//     });
//   }
//
// Members of a closable class that need the core object then take
// `auto read = cell->read(); if (!read) return nullptr;` after the conversions.

#include <Python.h>

#include <memory>

#include "base/result.h"
#include "python/arguments.h"
#include "python/boundary.h"
#include "python/cast.h"
#include "python/classes.h"
#include "python/closable.h"
#include "python/exceptions.h"

namespace quorlith::python::blocking {

inline constexpr const char* kFlavour = "blocking";

// A METH_FASTCALL | METH_KEYWORDS member (for a static one `self` is null).
#define QL_BLOCKING_METHOD(fn) \
  PyObject* fn(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept
// A METH_NOARGS member.
#define QL_BLOCKING_NOARGS(fn) PyObject* fn(PyObject* self, PyObject*) noexcept

// The receiver's payload, or null with TypeError "'int' object cannot be cast as
// 'UserDict'" when `self` is not an instance of `type`.
template <class T>
T* receiver(PyObject* self, PyTypeObject* type, const char* class_name) {
  if (self == nullptr || !is_instance(self, type)) {
    raise_cast_error(self != nullptr ? self : Py_None, class_name);
    return nullptr;
  }
  return &instance_value<T>(self);
}

// An argument that must be an instance of `type`: its payload, or null with the cast
// error named after the argument ("argument 'model': 'str' object cannot be cast as
// 'VoiceModelFile'").
template <class T>
T* class_argument(PyObject* obj, PyTypeObject* type, const char* class_name, const char* name) {
  if (!is_instance(obj, type)) {
    raise_cast_error(obj, class_name);
    prefix_argument_error(name);
    return nullptr;
  }
  return &instance_value<T>(obj);
}

// None for a core success, else the core's error raised.
inline PyObject* none_or_raise(const Result<void>& result) {
  if (!result) return raise_error(result.error());
  Py_RETURN_NONE;
}
template <class T>
PyObject* none_or_raise(const Result<T>& result) {
  if (!result) return raise_error(result.error());
  Py_RETURN_NONE;
}

// `__enter__` of a closable class: the cell read, let go at once; `self` again.
template <class T>
PyObject* closable_enter(PyObject* self, Closable<T>& cell) {
  if (!cell.read()) return nullptr;
  Py_INCREF(self);
  return self;
}

// The arguments of `__exit__(exc_type, exc_value, traceback)`: required, ignored.
bool parse_exit_arguments(const char* class_name, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames);

}  // namespace quorlith::python::blocking

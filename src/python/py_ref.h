#pragma once

// An owned reference to a Python object. Null means no object (as a rule: a
// Python exception is set). Made, moved and dropped only with the GIL held.
//
//   PyRef text = PyRef::steal(PyUnicode_FromString("a"));
//   if (!text) return nullptr;
//   return text.release();

#include <Python.h>

#include <utility>

namespace quorlith::python {

class PyRef {
 public:
  PyRef() = default;
  static PyRef steal(PyObject* object) noexcept {
    PyRef ref;
    ref.object_ = object;
    return ref;
  }
  static PyRef borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return steal(object);
  }

  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(object_); }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller.
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  PyRef new_ref() const noexcept { return borrow(object_); }

 private:
  PyObject* object_ = nullptr;
};

}  // namespace quorlith::python

#pragma once

// The class machinery: every class of the module is "builtins.<Name>", cannot be
// subclassed, has no instance __dict__ and no weak references, and is made once
// per process on first use.
//
//   struct AudioFeatureObject { PyObject_HEAD  AudioFeature value; };
//
//   PyTypeObject* audio_feature_type() {
//     static constexpr char kName[] = "builtins.AudioFeature";
//     static PyType_Slot slots[] = {{Py_tp_dealloc, ...}, ..., {0, nullptr}};
//     static GilOnceCell<PyObject*> cell;
//     return class_type_object(cell, {kName, nullptr, sizeof(AudioFeatureObject), false, slots});
//   }
//
//   PyObject* made = new_instance<AudioFeature>(audio_feature_type(), std::move(feature));

#include <Python.h>

#include <new>
#include <utility>

#include "python/cast.h"
#include "python/exceptions.h"
#include "python/once_cell.h"

namespace quorlith::python {

struct ClassSpec {
  const char* full_name;  // "builtins.<Name>"; must stay valid for the life of the process
  const char* doc;        // "<Name>(params)\n--\n\n" for a text signature, or nullptr
  int basic_size;
  bool instantiable;   // false: calling the class raises the interpreter's TypeError
  PyType_Slot* slots;  // ends with {0, nullptr}; no Py_tp_doc among them
  bool gc = false;     // holds references the garbage collector must see (Py_tp_traverse)
};

// The class of `spec`, made in `cell` on first use; throws InternalError "An error
// occurred while initializing class <Name>" when the interpreter refuses it.
PyTypeObject* class_type_object(GilOnceCell<PyObject*>& cell, const ClassSpec& spec);

// An instance whose C++ payload is a T right after the object header.
template <class T>
struct Instance {
  PyObject_HEAD T value;
};

template <class T>
T& instance_value(PyObject* self) noexcept {
  return reinterpret_cast<Instance<T>*>(self)->value;
}

// A new instance of `type` (whose basic size is sizeof(Instance<T>)) holding
// `value`; null with the interpreter's error when the allocation fails.
template <class T>
PyObject* new_instance(PyTypeObject* type, T value) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&instance_value<T>(self)) T(std::move(value));
  return self;
}

// The payload of the receiver, or null with TypeError "'int' object cannot be cast
// as 'UserDict'" when `self` is not an instance of `type` (a static member's null
// `self` reads as None).
template <class T>
T* receiver(PyObject* self, PyTypeObject* type, const char* class_name) {
  if (self == nullptr || !is_instance(self, type)) {
    return raise_cast_error(self != nullptr ? self : Py_None, class_name);
  }
  return &instance_value<T>(self);
}

// The payload of an argument that must be an instance of `type`, or null with the
// cast error named after the argument ("argument 'model': 'str' object cannot be
// cast as 'VoiceModelFile'").
template <class T>
T* class_argument(PyObject* obj, PyTypeObject* type, const char* class_name, const char* name) {
  if (!is_instance(obj, type)) {
    raise_cast_error(obj, class_name);
    return prefix_argument_error(name);
  }
  return &instance_value<T>(obj);
}

// Py_tp_dealloc of an Instance<T>: drops the payload, frees the object and the
// instance's reference to its class.
template <class T>
void dealloc_instance(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  instance_value<T>(self).~T();
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(self);
  Py_DECREF(reinterpret_cast<PyObject*>(type));
}

}  // namespace quorlith::python

/*
 * Builds the two Python type objects around an empty payload: deallocation is the one slot either
 * defines, so an instance carries no value of its own.
 */
#include "python/audio_feature.h"

#include "python/classes.h"

namespace quorlith::python {
namespace {

struct Empty {};

}  // namespace

PyTypeObject* audio_feature_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Empty>)},
      {0, nullptr},
  };
  // The cell is static so that later calls hand `class_type_object` the same one and share its
  // type object.
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.AudioFeature", nullptr, sizeof(Instance<Empty>), false, slots});
}

PyTypeObject* audio_feature_slice_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Empty>)},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.AudioFeatureSlice", "AudioFeatureSlice(audio_feature)\n--\n\n",
             sizeof(Instance<Empty>), false, slots});
}

}  // namespace quorlith::python

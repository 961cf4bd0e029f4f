#pragma once

// The members of `Onnxruntime` that are the same in both flavours. A flavour's class
// describes itself by a traits type and adds its own `get` and `load_once`:
//
//   struct Traits {
//     static PyTypeObject* type();                          // the flavour's class
//     static constexpr const char* kFlavour = "blocking";
//     static std::string debug(const Onnxruntime& runtime);  // the repr's inner text
//   };
//   using Members = OnnxruntimeMembers<Traits>;

#include <Python.h>

#include <optional>
#include <string>

#include "core/infer/runtimes/devices.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/runtime_objects.h"

namespace quorlith::python::blocking {

template <class Traits>
struct OnnxruntimeMembers {
  static constexpr const char* kClassName = "Onnxruntime";
  using Payload = const Onnxruntime*;

  static PyObject* wrap(const Onnxruntime& runtime) {
    return new_instance<Payload>(Traits::type(), &runtime);
  }

  // The runtime of an argument that must be this flavour's Onnxruntime; null with the
  // argument's TypeError.
  static const Onnxruntime* argument(PyObject* obj, const char* name) {
    Payload* runtime = class_argument<Payload>(obj, Traits::type(), kClassName, name);
    return runtime != nullptr ? *runtime : nullptr;
  }

  static QL_BLOCKING_NOARGS(supported_devices_method) {
    return guard([&]() -> PyObject* {
      Payload* runtime = receiver<Payload>(self, Traits::type(), kClassName);
      if (runtime == nullptr) return nullptr;
      std::optional<SupportedDevices> devices = into_py_result(supported_devices(**runtime));
      if (!devices) return nullptr;
      return supported_devices_to_py(*devices);
    });
  }

  static PyObject* repr(PyObject* self) noexcept {
    return guard([&]() -> PyObject* {
      Payload* runtime = receiver<Payload>(self, Traits::type(), kClassName);
      if (runtime == nullptr) return nullptr;
      return class_repr(Traits::kFlavour, kClassName, Traits::debug(**runtime)).release();
    });
  }
};

}  // namespace quorlith::python::blocking

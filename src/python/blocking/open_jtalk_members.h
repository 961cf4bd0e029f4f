#pragma once

// The members of `OpenJtalk` that are the same in both flavours. A flavour's class
// describes itself by a traits type and adds its own constructor and analysis members:
//
//   struct Traits {
//     static PyTypeObject* type();                    // the flavour's class
//     static constexpr const char* kFlavour = "blocking";
//   };
//   using Members = OpenJtalkMembers<Traits>;

#include <Python.h>

#include "engine/talk/text_analysis.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/class_repr.h"
#include "python/talk_records.h"

namespace quorlith::python::blocking {

template <class Traits>
struct OpenJtalkMembers {
  static constexpr const char* kClassName = "OpenJtalk";

  static OpenJtalk* self_analyzer(PyObject* self) {
    return receiver<OpenJtalk>(self, Traits::type(), kClassName);
  }

  // The analyzer of an argument that must be this flavour's OpenJtalk; null with the
  // argument's TypeError.
  static const OpenJtalk* argument(PyObject* obj, const char* name) {
    return class_argument<OpenJtalk>(obj, Traits::type(), kClassName, name);
  }

  static PyObject* repr(PyObject* self) noexcept {
    return guard([&]() -> PyObject* {
      OpenJtalk* analyzer = self_analyzer(self);
      if (analyzer == nullptr) return nullptr;
      return class_repr(Traits::kFlavour, kClassName, debug_text(*analyzer)).release();
    });
  }
};

}  // namespace quorlith::python::blocking

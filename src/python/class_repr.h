#pragma once

// The repr of the module's flavoured classes:
//
//   <quorlith_core.blocking.OpenJtalk native=<'OpenJtalk { resources: …, dict_dir: "…" }'>>
//
// the core object's debug text quoted as Python quotes a `str`. VoiceModelFile ends
// with its id and metas instead of the second ">".

#include <Python.h>

#include <string_view>

#include "python/py_ref.h"

namespace quorlith::python {

// The one word before "=<", the same for every class of both flavours.
inline constexpr const char* kReprLabel = "native";

// "<quorlith_core.{flavour}.{class_name} native=<{repr(debug)}" + ending, as a new
// `str`; null with the Python error set.
PyRef class_repr(const char* flavour, const char* class_name, std::string_view debug,
                 std::string_view ending = ">>");

// "id=" + repr(id) + " metas=" + repr(metas); the error of either repr is passed on.
PyRef voice_model_file_repr_fields(PyObject* id, PyObject* metas);

}  // namespace quorlith::python

#pragma once

// `quorlith_core.blocking.VoiceModelFile`: an opened voice model file, made by the
// static member `open`, kept open until `close` (or the end of a `with` block). Its
// `id` and `metas` are made once and stay readable after the close.
//
// A member that loads from it takes the cell after converting all its arguments and
// reads it for the whole load, with the GIL held:
//
//   std::shared_ptr<VoiceModelFileCell> cell = voice_model_file_argument(v[0], "model");
//   if (!cell) return nullptr;  // "argument 'model': 'str' object cannot be cast as
//                               //  'VoiceModelFile'"
//   ... the other arguments ...
//   auto file = cell->read();   // "The `VoiceModelFile` is closed" / "is being closed"
//   if (!file) return nullptr;
//   synthesizer.load_voice_model(***file, on_existing);

#include <Python.h>

#include <memory>

#include "core/voice_model_file.h"
#include "python/closable.h"

namespace quorlith::python::blocking {

using VoiceModelFileCell = Closable<std::shared_ptr<const VoiceModelFile>>;

PyTypeObject* voice_model_file_type();

// The cell of an argument that must be a blocking VoiceModelFile (a new reference);
// null with the argument's TypeError.
std::shared_ptr<VoiceModelFileCell> voice_model_file_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::blocking

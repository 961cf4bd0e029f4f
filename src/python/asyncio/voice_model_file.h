#pragma once

// `quorlith_core.asyncio.VoiceModelFile`: an opened voice model file for programs on
// an event loop. `open` and `close` are coroutines whose file work runs on the worker
// pool; the object is an asynchronous context manager. `id` and `metas` are made
// once and stay readable after the close.
//
//   std::shared_ptr<VoiceModelFileCell> cell = voice_model_file_argument(v[0], "model");
//   if (!cell) return nullptr;   // only an asyncio VoiceModelFile is accepted

#include <Python.h>

#include <memory>

#include "core/voice_model_file.h"
#include "python/closable.h"

namespace quorlith::python::asyncio {

using VoiceModelFileCell = Closable<std::shared_ptr<const VoiceModelFile>>;

PyTypeObject* voice_model_file_type();

// The cell of an argument that must be an asyncio VoiceModelFile (a new reference);
// null with the argument's TypeError.
std::shared_ptr<VoiceModelFileCell> voice_model_file_argument(PyObject* obj, const char* name);

}  // namespace quorlith::python::asyncio

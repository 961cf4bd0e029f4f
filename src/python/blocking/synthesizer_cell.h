#pragma once

// What a blocking `Synthesizer` object holds, and what its member groups share: the
// core synthesizer in its closable cell, with the Python `OpenJtalk` it was made with.
//
//   SynthesizerCell* cell = synthesizer_receiver(self);     // after parsing
//   if (cell == nullptr) return nullptr;
//   ... convert the arguments ...
//   auto read = cell->read();                                // closed: ValueError
//   if (!read) return nullptr;
//   auto wav = tts<asyncs::SingleTasked>((*read).synthesizer, text, style, options);

#include <Python.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "python/closable.h"
#include "python/py_ref.h"
#include "synthesizer/synthesizer.h"

namespace quorlith::python::blocking {

struct SynthesizerCore {
  Synthesizer synthesizer;
  PyRef open_jtalk;  // the OpenJtalk object given to the constructor; dropped with the GIL
};

using SynthesizerCell = Closable<SynthesizerCore>;
// The payload of a Synthesizer object. The cell is shared with the read holds of
// its live streams, which keep its lock alive.
using SynthesizerValue = std::shared_ptr<SynthesizerCell>;

PyTypeObject* synthesizer_type();

// The receiver's cell, or null with TypeError "'x' object cannot be cast as 'Synthesizer'".
SynthesizerCell* synthesizer_receiver(PyObject* self);
// The same for a member that keeps the cell beyond the call.
SynthesizerValue synthesizer_receiver_owned(PyObject* self);

// Runs `operation(core)` under a read of the cell, which is let go before this returns
// the outcome; nothing, with the closed or closing ValueError set, when unreadable.
template <class Operation>
auto under_read(SynthesizerCell& cell, Operation&& operation)
    -> std::optional<decltype(operation(std::declval<const SynthesizerCore&>()))> {
  auto read = cell.read();
  if (!read) return std::nullopt;
  return operation(**read);
}

// The members of each group, appended to the class's method table.
void add_speech_methods(std::vector<PyMethodDef>& methods);
void add_streaming_methods(std::vector<PyMethodDef>& methods);
void add_singing_methods(std::vector<PyMethodDef>& methods);

}  // namespace quorlith::python::blocking

#pragma once

// The blocking `SynthesisStream`: an iterator over the WAV header and the PCM segments
// of one query, rendered one per `next`. While live it holds a read of its
// synthesizer's cell (so that a close from another thread waits for it); the hold
// goes when the stream is exhausted, cleared or dropped.

#include <Python.h>

#include <optional>

#include "asyncs/flavour.h"
#include "python/closable.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith::python::blocking {

PyTypeObject* synthesis_stream_type();

// A new SynthesisStream; null with the interpreter's error (the stream is dropped).
PyObject* new_synthesis_stream(SynthesisStream<asyncs::SingleTasked> stream,
                               std::optional<ReadHold> hold);

}  // namespace quorlith::python::blocking

namespace quorlith::python {

// The constructor of both flavours' classes: refuses whatever it is given.
PyObject* synthesis_stream_refused_new(PyTypeObject* type, PyObject* args,
                                       PyObject* kwargs) noexcept;

}  // namespace quorlith::python

#pragma once

// The asyncio `SynthesisStream`: an asynchronous iterator over the WAV header and the
// PCM segments of one query, one `_anext` coroutine per item. A segment whose
// coroutine is dropped goes on rendering in the stream, and the next `_anext` gives
// it. While live the stream holds a read of its synthesizer's cell for the task that
// made it (a close awaited elsewhere waits for it); the hold goes when the stream is
// exhausted, cleared or dropped.

#include <Python.h>

#include <optional>

#include "asyncs/flavour.h"
#include "python/closable.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith::python::asyncio {

PyTypeObject* synthesis_stream_type();

// A new SynthesisStream; null with the interpreter's error (the stream is dropped).
PyObject* new_synthesis_stream(SynthesisStream<asyncs::BlockingThreadPool> stream,
                               std::optional<ReadHold> hold);

}  // namespace quorlith::python::asyncio

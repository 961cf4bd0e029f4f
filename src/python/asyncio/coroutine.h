#pragma once

// The awaitable that every coroutine member of the asyncio classes returns: a native
// coroutine type ("Coroutine", not exported) that polls its pending operation on the
// event-loop thread and suspends on a future of the running loop in between.
//
//   PyObject* c = make_coroutine("Synthesizer", "tts", std::move(operation));
//   // await c  ->  the operation's value, or its exception
//
// A coroutine is awaitable once. `throw`, `close` and collection drop the pending
// operation (and so abandon the core work); a coroutine never awaited starts nothing.

#include <Python.h>

#include <memory>

#include "python/asyncio/pending_operation.h"

namespace quorlith::python::asyncio {

// The class, made on first use. Borrowed.
PyTypeObject* coroutine_type();

// A new coroutine named `name` ("tts") with the qualified name "<class_name>.<name>".
// Null with a Python exception set when it cannot be made.
PyObject* make_coroutine(const char* class_name, const char* name,
                         std::unique_ptr<PendingOperation> operation);

}  // namespace quorlith::python::asyncio

// The blocking SynthesisStream: an iterator over the WAV header and the PCM segments
// of one query, each rendered on the calling thread by `next`. While live it holds a
// read of its synthesizer's cell (so that a close from another thread waits for it);
// the hold goes when the stream is exhausted, cleared or dropped.

#include "python/blocking/call_frame.h"
#include "python/method_table.h"
#include "python/refused_constructors.h"
#include "python/return_values.h"
#include "python/synthesis_stream_members.h"

namespace quorlith::python::blocking {
namespace {

using Members = SynthesisStreamMembers<Frame>;

PyObject* next(PyObject* self) {
  Members::State* state = Members::self_state(self);
  if (state == nullptr) return nullptr;
  std::optional<StreamBorrow> borrow = StreamBorrow::exclusive(state->borrows);
  if (!borrow) return nullptr;
  if (!state->stream) return nullptr;  // StopIteration, without an exception set
  StreamNext item = state->stream->next();
  if (state->stream->length_hint() == 0) Members::end(*state);
  if (!item) return raise_error(item.error());
  if (!*item) internal_error("the stream must not be empty while the live state is held");
  return bytes_to_python(**item);
}

}  // namespace

PyTypeObject* synthesis_stream_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&Members::dealloc)},
      slot<synthesis_stream_refused_new>(Py_tp_new),
      slot<Members::same_stream>(Py_tp_iter),
      slot<next>(Py_tp_iternext),
      slot<Members::repr>(Py_tp_repr),
      {Py_tp_methods, Members::methods({})},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.SynthesisStream", "SynthesisStream($cls, *_args, **_kwargs)\n--\n\n",
             sizeof(Instance<Members::State>), true, slots});
}

}  // namespace quorlith::python::blocking

// The asyncio SynthesisStream: an asynchronous iterator over the WAV header and the PCM
// segments of one query, one `_anext` coroutine per item. A segment whose coroutine is
// dropped goes on rendering in the stream, and the next `_anext` gives it. While live
// the stream holds a read of its synthesizer's cell for the task that made it (a close
// awaited elsewhere waits for it); the hold goes when the stream is exhausted, cleared
// or dropped.

#include <memory>
#include <optional>
#include <utility>

#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/gil.h"
#include "python/method_table.h"
#include "python/refused_constructors.h"
#include "python/return_values.h"
#include "python/synthesis_stream_members.h"

namespace quorlith::python::asyncio {
namespace {

using Members = SynthesisStreamMembers<Frame>;

// The coroutine of `_anext`: it holds the stream's exclusive borrow from the call to
// its end; the segment it drives lives in the stream.
class NextItem final : public PendingOperation {
 public:
  NextItem(PyObject* self, Members::State* state, StreamBorrow borrow)
      : self_(PyRef::borrow(self)), state_(state), borrow_(std::move(borrow)) {}

  PollResult poll(std::function<void()> wake) override {
    if (!state_->stream) {
      PyErr_SetNone(PyExc_StopAsyncIteration);
      return PollResult::failed();
    }
    std::optional<StreamNext> next;
    {
      ReleaseGil unlocked;
      next = state_->stream->poll_next(std::move(wake));
    }
    if (!next) return PollResult::pending();
    if (state_->stream->length_hint() == 0) Members::end(*state_);
    if (!*next) {
      raise_error(next->error());
      return PollResult::failed();
    }
    if (!**next) internal_error("the stream must not be empty while the live state is held");
    return PollResult::ready(bytes_to_python(***next));
  }

  // The segment's render stays in the stream for the next `_anext`.
  void abandon_core() noexcept override {}

  int traverse(visitproc visit, void* arg) override {
    Py_VISIT(self_.get());
    return 0;
  }

 private:
  PyRef self_;
  Members::State* state_;  // inside self_
  StreamBorrow borrow_;    // given back before self_ goes
};

PyObject* anext_member(PyObject* self) {
  Members::State* state = Members::self_state(self);
  if (state == nullptr) return nullptr;
  std::optional<StreamBorrow> borrow = StreamBorrow::exclusive(state->borrows);
  if (!borrow) return nullptr;
  return make_coroutine(kSynthesisStreamClassName, "_anext",
                        std::make_unique<NextItem>(self, state, std::move(*borrow)));
}

PyObject* anext_slot(PyObject* self) {
  return PyObject_CallMethod(self, "_anext", nullptr);
}

}  // namespace

PyTypeObject* synthesis_stream_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&Members::dealloc)},
      slot<synthesis_stream_refused_new>(Py_tp_new),
      slot<Members::same_stream>(Py_am_aiter),
      slot<anext_slot>(Py_am_anext),
      slot<Members::repr>(Py_tp_repr),
      {Py_tp_methods, Members::methods({method<anext_member>("_anext", "_anext($self)\n--\n\n")})},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.SynthesisStream", "SynthesisStream($cls, *_args, **_kwargs)\n--\n\n",
             sizeof(Instance<Members::State>), true, slots});
}

}  // namespace quorlith::python::asyncio

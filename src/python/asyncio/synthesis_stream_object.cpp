/*
 * Wraps a core synthesis stream in a Python object and guards it with a hand-kept borrow count.
 * The methods look up the StreamState, check `borrows`, and only then touch the stream. `_anext`
 * takes the exclusive borrow and wraps a NextItem in a coroutine, whose polls advance the stream.
 * Running out of items, `clear` and `__exit__` all empty the state, after which an awaited
 * `_anext` ends with StopAsyncIteration.
 */
#include "python/asyncio/synthesis_stream_object.h"

#include <string>
#include <utility>

#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/blocking/synthesis_stream_object.h"
#include "python/class_repr.h"
#include "python/gil.h"
#include "python/once_cell.h"
#include "python/return_values.h"

namespace quorlith::python::asyncio {
namespace {

using Stream = SynthesisStream<asyncs::BlockingThreadPool>;

struct StreamState {
  std::optional<Stream> stream;  // nothing once exhausted or cleared
  std::optional<ReadHold> hold;  // the read of the synthesizer's cell, while live
  int borrows = 0;               // shared borrows; -1 while the exclusive one is out
};

// Empties the state: the stream's parts first, the hold on the cell last.
void end(StreamState& state) {
  state.stream.reset();
  state.hold.reset();
}

constexpr const char* kClassName = "SynthesisStream";

StreamState* stream_receiver(PyObject* self) {
  return receiver<StreamState>(self, synthesis_stream_type(), kClassName);
}

// Checks that a shared borrow could be taken; RuntimeError set when it cannot.
bool can_share(const StreamState& state) {
  // With a coroutine of `_anext` alive, `borrows` is -1, so `repr`, `__aiter__`, `__enter__` and
  // `__length_hint__` raise here instead of reading a stream that is being polled.
  if (state.borrows < 0) {
    raise_runtime_error("Already mutably borrowed");
    return false;
  }
  return true;
}

// Checks that the exclusive borrow could be taken.
bool can_take(const StreamState& state) {
  // Stricter than can_share: both -1 and a positive count refuse. Calling `_anext()` twice without
  // finishing the first coroutine gives "Already borrowed" at the second call.
  if (state.borrows != 0) {
    raise_runtime_error("Already borrowed");
    return false;
  }
  return true;
}

// The coroutine of `_anext`: it holds the stream's exclusive borrow from the call to
// its end; the segment it drives lives in the stream.
class NextItem final : public PendingOperation {
 public:
  // Precondition: anext_method has already checked the receiver and can_take, so the pointer is
  // not null and no other borrow is overwritten.
  explicit NextItem(PyObject* self) : self_(PyRef::borrow(self)), state_(stream_receiver(self)) {
    state_->borrows = -1;
  }
  // Runs before self_ is destroyed, so the state it writes to still exists. The borrow comes back
  // on every ending: value, error, or a coroutine dropped halfway.
  ~NextItem() override { state_->borrows = 0; }

  PollResult poll(std::function<void()> wake) override {
    // Emptied by an earlier poll or by a clear; checked at the poll, so the call of `_anext`
    // itself still succeeds.
    if (!state_->stream) {
      PyErr_SetNone(PyExc_StopAsyncIteration);
      return PollResult::failed();
    }
    std::optional<StreamNext> next;
    {
      // Other Python threads may run during the poll; the exclusive borrow keeps them from
      // clearing the stream under it.
      ReleaseGil unlocked;
      next = state_->stream->poll_next(std::move(wake));
    }
    // Three levels to unwrap: no outer value means pending, an error inside means the segment
    // failed, and an empty inner value means the stream had nothing left.
    if (!next) return PollResult::pending();
    // Emptied together with the last item, so a close of the synthesizer need not wait for one
    // more `_anext`. The item is already in `next` and is still returned below. An error that
    // leaves the hint above 0 keeps the stream.
    if (state_->stream->length_hint() == 0) end(*state_);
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
  StreamState* state_;  // inside self_
};

QL_ASYNC_NOARGS(anext_method) {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr || !can_take(*state)) return nullptr;
    return make_coroutine(kClassName, "_anext", std::make_unique<NextItem>(self));
  });
}

PyObject* anext_slot(PyObject* self) noexcept {
  // Goes through the attribute, so `async for` also uses a `_anext` that a subclass overrides.
  return guard([&]() -> PyObject* { return PyObject_CallMethod(self, "_anext", nullptr); });
}

// __aiter__ and __enter__: the same object, unless an exclusive borrow is out.
PyObject* same_stream(PyObject* self) {
  StreamState* state = stream_receiver(self);
  if (state == nullptr || !can_share(*state)) return nullptr;
  Py_INCREF(self);
  return self;
}

PyObject* aiter_slot(PyObject* self) noexcept {
  return guard([&] { return same_stream(self); });
}

QL_ASYNC_NOARGS(length_hint_method) {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr || !can_share(*state)) return nullptr;
    // An emptied stream reports 0 and does not raise.
    return u64_to_python(state->stream ? state->stream->length_hint() : 0);
  });
}

QL_ASYNC_NOARGS(enter_method) {
  return guard([&] { return same_stream(self); });
}

PyObject* clear_stream(PyObject* self) {
  StreamState* state = stream_receiver(self);
  if (state == nullptr || !can_take(*state)) return nullptr;
  std::optional<Stream> stream = std::move(state->stream);
  std::optional<ReadHold> hold = std::move(state->hold);
  // A moved-from optional still counts as holding a value; without these resets the object would
  // look live. They come before the GIL is released, so other threads see an empty stream.
  state->stream.reset();
  state->hold.reset();
  {
    // A pending render is abandoned; its task may take a core lock.
    ReleaseGil unlocked;
    // The stream goes before the hold, as in `end`.
    stream.reset();
    hold.reset();
  }
  Py_RETURN_NONE;
}

QL_ASYNC_METHOD(exit_method) {
  return guard([&]() -> PyObject* {
    if (!blocking::parse_exit_arguments(kClassName, args, nargs, kwnames)) return nullptr;
    return clear_stream(self);
  });
}

QL_ASYNC_NOARGS(clear_method) {
  return guard([&] { return clear_stream(self); });
}

PyObject* repr_slot(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr || !can_share(*state)) return nullptr;
    if (!state->stream) {
      return text_to_python(std::string("<quorlith_core.asyncio.SynthesisStream ") + kReprLabel +
                            "=None>");
    }
    return class_repr(kFlavour, kClassName, "SynthesisStream(" + debug_text(*state->stream) + ")")
        .release();
  });
}

void dealloc_slot(PyObject* self) noexcept {
  StreamState& state = instance_value<StreamState>(self);
  {
    // No reference to the object is left, so no NextItem can be using the state while the GIL is
    // released.
    ReleaseGil unlocked;
    end(state);
  }
  dealloc_instance<StreamState>(self);
}

#define QL_NOARGS_DEF(name, fn)                   \
  PyMethodDef {                                   \
    name, fn, METH_NOARGS, name "($self)\n--\n\n" \
  }

PyMethodDef kMethods[] = {
    QL_NOARGS_DEF("_anext", anext_method),
    QL_NOARGS_DEF("__length_hint__", length_hint_method),
    QL_NOARGS_DEF("__enter__", enter_method),
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(exit_method)),
     METH_FASTCALL | METH_KEYWORDS, "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"},
    QL_NOARGS_DEF("clear", clear_method),
    {nullptr, nullptr, 0, nullptr},
};

#undef QL_NOARGS_DEF

}  // namespace

PyTypeObject* synthesis_stream_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_slot)},
      {Py_tp_new, reinterpret_cast<void*>(&synthesis_stream_refused_new)},
      {Py_am_aiter, reinterpret_cast<void*>(&aiter_slot)},
      {Py_am_anext, reinterpret_cast<void*>(&anext_slot)},
      {Py_tp_repr, reinterpret_cast<void*>(&repr_slot)},
      {Py_tp_methods, kMethods},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.SynthesisStream", "SynthesisStream($cls, *_args, **_kwargs)\n--\n\n",
             sizeof(Instance<StreamState>), true, slots});
}

PyObject* new_synthesis_stream(Stream stream, std::optional<ReadHold> hold) {
  // Starts with a borrow count of 0, ready for the first `_anext`.
  return new_instance<StreamState>(synthesis_stream_type(),
                                   StreamState{std::move(stream), std::move(hold), 0});
}

}  // namespace quorlith::python::asyncio

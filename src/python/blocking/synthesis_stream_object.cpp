/*
 * Exposes a core synthesis stream as a Python iterator that also works as a context manager.
 * `new_synthesis_stream` moves the stream and its read hold into one state, which `next_slot`
 * advances item by item. Members take a shared or exclusive borrow of that state first, so a
 * conflicting use raises RuntimeError instead of touching a stream in mid-step. Exhaustion,
 * `clear` and `__exit__` all finish through `end`, after which iteration simply stops.
 */
#include "python/blocking/synthesis_stream_object.h"

#include <utility>

#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/class_repr.h"
#include "python/return_values.h"

namespace quorlith::python::blocking {
namespace {

using Stream = SynthesisStream<asyncs::SingleTasked>;

struct StreamState {
  std::optional<Stream> stream;  // nothing once exhausted or cleared
  std::optional<ReadHold> hold;  // the read of the synthesizer's cell, while live
  int borrows = 0;               // shared borrows; -1 while the exclusive one is out
};

// Empties the state: the stream's parts first, the hold on the cell last.
void end(StreamState& state) {
  // The stream is let go while the read still keeps the synthesizer from closing. Resetting an
  // empty optional does nothing, so a second `clear` is harmless.
  state.stream.reset();
  state.hold.reset();
}

// A borrow of the state for one member; RuntimeError set when it conflicts.
class Borrow {
 public:
  static std::optional<Borrow> shared(StreamState& state) {
    // Readers may overlap with one another, but not with an exclusive borrow.
    if (state.borrows < 0) return refuse("Already mutably borrowed");
    ++state.borrows;
    return Borrow(state, false);
  }
  static std::optional<Borrow> exclusive(StreamState& state) {
    // Any outstanding borrow, shared or exclusive, blocks this one; the counter goes from 0 to -1.
    if (state.borrows != 0) return refuse("Already borrowed");
    state.borrows = -1;
    return Borrow(state, true);
  }
  // Empties the source so that its destructor does nothing. Otherwise moving a borrow into the
  // returned optional would give the same borrow back twice.
  Borrow(Borrow&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), exclusive_(other.exclusive_) {}
  Borrow& operator=(Borrow&&) = delete;
  ~Borrow() {
    if (state_ == nullptr) return;
    if (exclusive_) {
      state_->borrows = 0;
    } else {
      --state_->borrows;
    }
  }

 private:
  // Private because the counter must already have been changed by `shared` or `exclusive`; the
  // destructor undoes exactly that change.
  Borrow(StreamState& state, bool exclusive) : state_(&state), exclusive_(exclusive) {}
  static std::optional<Borrow> refuse(const char* message) {
    raise_runtime_error(message);
    return std::nullopt;
  }
  StreamState* state_;
  bool exclusive_;
};

constexpr const char* kClassName = "SynthesisStream";

StreamState* stream_receiver(PyObject* self) {
  return receiver<StreamState>(self, synthesis_stream_type(), kClassName);
}

// __iter__ and __enter__: the same object, unless an exclusive borrow is out.
PyObject* same_stream(PyObject* self) {
  StreamState* state = stream_receiver(self);
  // The borrow is a temporary that ends with this condition. It tests for a conflict and leaves
  // the returned iterator free to be advanced.
  if (state == nullptr || !Borrow::shared(*state)) return nullptr;
  Py_INCREF(self);
  return self;
}

PyObject* iter_slot(PyObject* self) noexcept {
  return guard([&] { return same_stream(self); });
}

PyObject* next_slot(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr) return nullptr;
    // Held until the item has been converted, so a nested `next` on the same stream is refused
    // with "Already borrowed".
    std::optional<Borrow> borrow = Borrow::exclusive(*state);
    if (!borrow) return nullptr;
    if (!state->stream) return nullptr;  // StopIteration, without an exception set
    StreamNext item = state->stream->next();
    // Ends the state as soon as nothing remains, so the synthesizer is released along with the
    // last item and not on a further `next`. The item is a separate local and survives this, and
    // so does the borrow, whose counter is outside the stream.
    if (state->stream->length_hint() == 0) end(*state);
    // The result has two layers: the outer one carries a rendering error, the inner one tells
    // whether there was an item.
    if (!item) return raise_error(item.error());
    if (!*item) internal_error("the stream must not be empty while the live state is held");
    return bytes_to_python(**item);
  });
}

QL_BLOCKING_NOARGS(length_hint_method) {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr) return nullptr;
    std::optional<Borrow> borrow = Borrow::shared(*state);
    if (!borrow) return nullptr;
    // A finished or cleared stream reports 0 rather than an error.
    return u64_to_python(state->stream ? state->stream->length_hint() : 0);
  });
}

QL_BLOCKING_NOARGS(enter_method) {
  return guard([&] { return same_stream(self); });
}

// Shared by `clear` and `__exit__`. Returning None from the latter lets an exception raised in the
// with block propagate.
PyObject* clear_stream(PyObject* self) {
  StreamState* state = stream_receiver(self);
  if (state == nullptr) return nullptr;
  std::optional<Borrow> borrow = Borrow::exclusive(*state);
  if (!borrow) return nullptr;
  end(*state);
  Py_RETURN_NONE;
}

QL_BLOCKING_METHOD(exit_method) {
  return guard([&]() -> PyObject* {
    // Wrong arguments are reported before the state is touched, so such a call leaves the stream
    // live.
    if (!parse_exit_arguments(kClassName, args, nargs, kwnames)) return nullptr;
    return clear_stream(self);
  });
}

QL_BLOCKING_NOARGS(clear_method) {
  return guard([&] { return clear_stream(self); });
}

PyObject* repr_slot(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    StreamState* state = stream_receiver(self);
    if (state == nullptr) return nullptr;
    std::optional<Borrow> borrow = Borrow::shared(*state);
    if (!borrow) return nullptr;
    // The state outlives its stream, so a finished object can still be printed.
    if (!state->stream) {
      return text_to_python(std::string("<quorlith_core.blocking.SynthesisStream ") + kReprLabel +
                            "=None>");
    }
    return class_repr(kFlavour, kClassName, "SynthesisStream(" + debug_text(*state->stream) + ")")
        .release();
  });
}

// `name` must be a string literal, because it is joined to the signature text at compile time.
#define QL_NOARGS_DEF(name, fn)                   \
  PyMethodDef {                                   \
    name, fn, METH_NOARGS, name "($self)\n--\n\n" \
  }

// `__exit__` takes a different C signature from the others, so its pointer is cast and its flags
// tell the interpreter how to call it.
PyMethodDef kMethods[] = {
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
  // Calling the class reaches the refusing constructor; real instances are built by
  // `new_synthesis_stream`.
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<StreamState>)},
      {Py_tp_new, reinterpret_cast<void*>(&synthesis_stream_refused_new)},
      {Py_tp_iter, reinterpret_cast<void*>(&iter_slot)},
      {Py_tp_iternext, reinterpret_cast<void*>(&next_slot)},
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
  // The borrow count starts at 0, meaning that no member is using the state.
  return new_instance<StreamState>(synthesis_stream_type(),
                                   StreamState{std::move(stream), std::move(hold), 0});
}

}  // namespace quorlith::python::blocking

namespace quorlith::python {

PyObject* synthesis_stream_refused_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    // Malformed arguments are reported ahead of the general refusal.
    if (!extract_args(args, "_args") || !extract_kwargs(kwargs, "_kwargs")) return nullptr;
    return raise_type_error(
        "`SynthesisStream` does not have a constructor. Only "
        "`Synthesizer.streaming_synthesis` can generate the instances.");
  });
}

}  // namespace quorlith::python

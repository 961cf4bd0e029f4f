#pragma once

// The members of `SynthesisStream` as both flavours share them: what an object holds
// (the core stream while it is live, and the stream's hold on its synthesizer's cell),
// the borrow flag that keeps two members from using one stream at once, and the
// members that run at the call: `__iter__`/`__aiter__`, `__enter__`, `__length_hint__`,
// `clear`, `__exit__`, the repr and the method table. Producing items is each
// flavour's own (`__next__`; `_anext`).
//
//   StreamState<Execution>* state = SynthesisStreamMembers<Frame>::self_state(self);
//   std::optional<StreamBorrow> borrow = StreamBorrow::exclusive(state->borrows);
//   if (!borrow) return nullptr;       // RuntimeError "Already borrowed"

#include <Python.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/arguments.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/closable.h"
#include "python/exceptions.h"
#include "python/gil.h"
#include "python/method_table.h"
#include "python/return_values.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith::python {

inline constexpr const char* kSynthesisStreamClassName = "SynthesisStream";

// The borrow flag of a stream: 0 free, n > 0 that many shared borrows, -1 the
// exclusive one. Changed only with the GIL held.
using BorrowFlag = int;

// One borrow of a stream, given back when it goes: for a member's call, or for the
// life of an `_anext` coroutine.
class StreamBorrow {
 public:
  // Refused (RuntimeError "Already mutably borrowed") while the exclusive one is out.
  static std::optional<StreamBorrow> shared(BorrowFlag& flag) {
    if (flag < 0) {
      raise_runtime_error("Already mutably borrowed");
      return std::nullopt;
    }
    ++flag;
    return StreamBorrow(flag);
  }
  // Refused (RuntimeError "Already borrowed") while any borrow is out.
  static std::optional<StreamBorrow> exclusive(BorrowFlag& flag) {
    if (flag != 0) {
      raise_runtime_error("Already borrowed");
      return std::nullopt;
    }
    flag = -1;
    return StreamBorrow(flag);
  }

  StreamBorrow(StreamBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  StreamBorrow& operator=(StreamBorrow&&) = delete;
  ~StreamBorrow() {
    if (flag_ == nullptr) return;
    if (*flag_ < 0) {
      *flag_ = 0;
    } else {
      --*flag_;
    }
  }

 private:
  explicit StreamBorrow(BorrowFlag& flag) : flag_(&flag) {}
  BorrowFlag* flag_;
};

template <class Execution>
struct StreamState {
  std::optional<SynthesisStream<Execution>> stream;  // nothing once exhausted or cleared
  std::optional<ReadHold> hold;  // the read of the synthesizer's cell, while live
  BorrowFlag borrows = 0;
};

template <class Frame>
struct SynthesisStreamMembers {
  using Execution = typename Frame::Execution;
  using State = StreamState<Execution>;

  static State* self_state(PyObject* self) {
    return receiver<State>(self, Frame::synthesis_stream_type(), kSynthesisStreamClassName);
  }

  // A new stream object; null with the interpreter's error (the stream is dropped).
  static PyObject* make(SynthesisStream<Execution> stream, std::optional<ReadHold> hold) {
    return new_instance<State>(Frame::synthesis_stream_type(),
                               State{std::move(stream), std::move(hold), 0});
  }

  // Empties the state: the stream's parts first, the hold on the cell last. An asyncio
  // stream may drop a pending render, whose task may take a core lock: without the GIL.
  static void end(State& state) {
    if constexpr (Frame::kFlavour == Flavour::Asyncio) {
      std::optional<SynthesisStream<Execution>> stream = std::exchange(state.stream, std::nullopt);
      std::optional<ReadHold> hold = std::exchange(state.hold, std::nullopt);
      ReleaseGil unlocked;
      stream.reset();
      hold.reset();
    } else {
      state.stream.reset();
      state.hold.reset();
    }
  }

  // __iter__, __aiter__ and __enter__: the same object, unless the exclusive borrow is out.
  static PyObject* same_stream(PyObject* self) {
    State* state = self_state(self);
    if (state == nullptr || !StreamBorrow::shared(state->borrows)) return nullptr;
    return PyRef::borrow(self).release();
  }

  static PyObject* length_hint(PyObject* self) {
    State* state = self_state(self);
    if (state == nullptr) return nullptr;
    std::optional<StreamBorrow> borrow = StreamBorrow::shared(state->borrows);
    if (!borrow) return nullptr;
    return u64_to_python(state->stream ? state->stream->length_hint() : 0);
  }

  static PyObject* clear(PyObject* self) {
    State* state = self_state(self);
    if (state == nullptr) return nullptr;
    std::optional<StreamBorrow> borrow = StreamBorrow::exclusive(state->borrows);
    if (!borrow) return nullptr;
    end(*state);
    return none_to_python();
  }

  static PyObject* exit(PyObject* self, const FastArgs& call) {
    static constexpr Signature kSignature{"__exit__", kSynthesisStreamClassName, kExitParameters,
                                          3};
    ParsedArguments parsed;
    if (!parsed.parse(kSignature, call)) return nullptr;
    return clear(self);
  }

  static PyObject* repr(PyObject* self) {
    State* state = self_state(self);
    if (state == nullptr) return nullptr;
    std::optional<StreamBorrow> borrow = StreamBorrow::shared(state->borrows);
    if (!borrow) return nullptr;
    const char* flavour = flavour_name(Frame::kFlavour);
    if (!state->stream) {
      return text_to_python(std::string("<quorlith_core.") + flavour + ".SynthesisStream " +
                            kReprLabel + "=None>");
    }
    return class_repr(flavour, kSynthesisStreamClassName,
                      "SynthesisStream(" + debug_text(*state->stream) + ")")
        .release();
  }

  static void dealloc(PyObject* self) noexcept {
    end(instance_value<State>(self));
    dealloc_instance<State>(self);
  }

  // The class's method table: `own` (the flavour's item members), then the shared
  // ones. Made once; kept for the life of the process, as the class is.
  static PyMethodDef* methods(std::initializer_list<PyMethodDef> own) {
    static std::vector<PyMethodDef>* table = [own] {
      auto* all = new std::vector<PyMethodDef>(own);
      all->push_back(method<length_hint>("__length_hint__", "__length_hint__($self)\n--\n\n"));
      all->push_back(method<same_stream>("__enter__", "__enter__($self)\n--\n\n"));
      all->push_back(
          method<exit>("__exit__", "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"));
      all->push_back(method<clear>("clear", "clear($self)\n--\n\n"));
      all->push_back(kEndOfMethods);
      return all;
    }();
    return table->data();
  }
};

}  // namespace quorlith::python

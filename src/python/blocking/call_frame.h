#pragma once

// The frame every member of the blocking classes follows, in this order: the body
// runs inside the failure boundary (method_table.h); the arguments are parsed
// (arguments.h, "Class.member()" in the messages, "__new__" for constructors); the
// receiver is checked; each argument is converted, a plain TypeError getting the
// prefix "argument 'name': "; the object's closable cell is read (no waiting: a
// close in progress or done is a ValueError); the core operation runs on the
// calling thread with the GIL held; the read is let go; the result or the core's
// error is converted.
//
// The members' own parts (operations.h) are shared with the asyncio flavour; this
// frame runs them:
//
//   method<Frame::synthesizer_member<Tts>>(Tts::kName, Tts::kDoc)

#include <Python.h>

#include <string_view>
#include <utility>

#include "asyncs/flavour.h"
#include "python/api_flavour.h"
#include "python/arguments.h"
#include "python/classes.h"
#include "python/operations.h"
#include "python/synthesizer_cell.h"

namespace quorlith::python::blocking {

PyTypeObject* synthesizer_type();
PyTypeObject* onnxruntime_type();
PyTypeObject* open_jtalk_type();
PyTypeObject* voice_model_file_type();
PyTypeObject* synthesis_stream_type();

struct Frame {
  static constexpr Flavour kFlavour = Flavour::Blocking;
  using Execution = asyncs::SingleTasked;
  // Texts are read in place, for the call.
  using Text = std::string_view;

  static PyTypeObject* synthesizer_type() { return blocking::synthesizer_type(); }
  static PyTypeObject* onnxruntime_type() { return blocking::onnxruntime_type(); }
  static PyTypeObject* open_jtalk_type() { return blocking::open_jtalk_type(); }
  static PyTypeObject* voice_model_file_type() { return blocking::voice_model_file_type(); }
  static PyTypeObject* user_dict_type();
  static PyTypeObject* synthesis_stream_type() { return blocking::synthesis_stream_type(); }

  // A Synthesizer member that runs one core operation under a read of the cell.
  template <class Op>
  static PyObject* synthesizer_member(PyObject* self, const FastArgs& call) {
    ParsedArguments parsed;
    if (!parsed.parse(member_signature<Op>(kFlavour), call)) return nullptr;
    std::shared_ptr<SynthesizerCell>* cell = synthesizer_receiver(self, synthesizer_type());
    if (cell == nullptr) return nullptr;
    typename Op::template Request<Frame> request;
    if (!Op::template convert<Frame>(parsed.values(), &request)) return nullptr;
    auto outcome = under_read(**cell, [&](const SynthesizerCore& core) {
      return Op::template run<Frame>(core, std::move(request));
    });
    if (!outcome) return nullptr;
    return Op::to_python(std::move(*outcome));
  }

  // Those that every flavour runs at the call: the same frame here.
  template <class Op>
  static PyObject* synthesizer_now(PyObject* self, const FastArgs& call) {
    return synthesizer_member<Op>(self, call);
  }

  // A member of OpenJtalk or UserDict (no cell) that runs one core operation on the
  // object's payload.
  template <class Op>
  static PyObject* object_member(PyObject* self, const FastArgs& call) {
    ParsedArguments parsed;
    if (!parsed.parse(member_signature<Op>(kFlavour), call)) return nullptr;
    auto* payload =
        receiver<typename Op::Payload>(self, Op::template type<Frame>(), Op::kClassName);
    if (payload == nullptr) return nullptr;
    typename Op::template Request<Frame> request;
    if (!Op::template convert<Frame>(parsed.values(), &request)) return nullptr;
    return Op::to_python(*payload, Op::template run<Frame>(*payload, std::move(request)));
  }

  // The members with frames of their own (synthesizer.cpp).
  static PyObject* load_voice_model(PyObject* self, const FastArgs& call);
  static PyObject* streaming_synthesis(PyObject* self, const FastArgs& call);
};

}  // namespace quorlith::python::blocking

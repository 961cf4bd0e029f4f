#pragma once

// The members that run one core operation, as both flavours share them. Each is a
// descriptor: its name, parameters and text signature, how its arguments become a
// request, the core operation in a flavour, and how the outcome becomes a Python
// value. A flavour's call frame (blocking/call_frame.h, asyncio/call_frame.h) calls
// these at the points its order of checks says:
//
//   struct CreateAudioQuery {
//     static constexpr const char* kClassName = "Synthesizer";
//     static constexpr const char* kName = "create_audio_query";
//     static constexpr std::array<const char*, 2> kPositional = {"text", "style_id"};
//     static constexpr std::size_t kRequired = 2;
//     static constexpr const char* kDoc = "create_audio_query($self, text, style_id)\n--\n\n";
//     template <class Frame> struct Request { typename Frame::Text text; StyleId style; };
//     template <class Frame>
//     static bool convert(std::span<PyObject* const> values, Request<Frame>* out);
//     template <class Frame>
//     static auto run(const SynthesizerCore& core, Request<Frame> request);
//     static PyObject* to_python(Result<AudioQuery> outcome);
//   };
//
// Members of one shape share a base with everything but the name, the doc and `run`.
//
// Optional parts: kKeywordOnly (the keyword-only parameters), and kAsyncioKeywordOnly
// with kAsyncioDoc where the asyncio member takes more (`cancellable`). `values` holds
// the positional parameters, then the keyword-only ones of the frame's flavour.
//
// `Frame` tells the flavour: Frame::kFlavour, Frame::Execution (the core's execution
// flavour, whose `run` gives the outcome at once or as a task), Frame::Text (how a
// text argument is held: borrowed for the blocking call, owned by a coroutine), and
// its classes (Frame::user_dict_type(), ...). `run` happens under the object's cell
// read where it has one; `to_python` after the read is let go, with the GIL.

#include <Python.h>

#include <array>
#include <span>

#include "python/api_flavour.h"
#include "python/arguments.h"

namespace quorlith::python {

inline constexpr std::array<const char*, 0> kNoParameters{};

template <class Op>
std::span<const char* const> keyword_only(Flavour flavour) {
  if constexpr (requires { Op::kAsyncioKeywordOnly; }) {
    if (flavour == Flavour::Asyncio) return Op::kAsyncioKeywordOnly;
  }
  if constexpr (requires { Op::kKeywordOnly; }) {
    return Op::kKeywordOnly;
  } else {
    return kNoParameters;
  }
}

// The parameters of `Op` in a flavour; the messages name "Class.member()".
template <class Op>
Signature member_signature(Flavour flavour) {
  return Signature{Op::kName, Op::kClassName, Op::kPositional, Op::kRequired,
                   keyword_only<Op>(flavour)};
}

template <class Op>
const char* member_doc(Flavour flavour) {
  if constexpr (requires { Op::kAsyncioDoc; }) {
    if (flavour == Flavour::Asyncio) return Op::kAsyncioDoc;
  }
  return Op::kDoc;
}

}  // namespace quorlith::python

/*
 * Describes the operations as structs of constants and static functions, with no state of their
 * own. Control takes the same path through them: convert reads the Python arguments into a
 * Request, run moves that Request into the core function instantiated for `Frame::Execution`, and
 * to_python turns the Result into an object or a raised error. A Request holds core values instead
 * of Python references, so run works without touching the arguments again. The f0 and volume
 * operations share their arguments and conversion through a base struct.
 */
#pragma once

// The singing members of `Synthesizer` (operations.h): frame-level queries from a
// score, their f0 and volume predicted again, and frame synthesis (whose decoder run
// the asyncio member may make cancellable).

#include <Python.h>

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/operations.h"
#include "python/return_values.h"
#include "python/song_records.h"
#include "python/synthesizer_cell.h"
#include "python/talk_operations.h"
#include "synthesizer/song/frame_synthesis.h"
#include "synthesizer/song/singing_queries.h"

namespace quorlith::python {

// The list gets one float per element, so an empty curve gives an empty list and not None.
inline PyObject* curve_to_python(Result<std::vector<float>> outcome) {
  return result_into_py(std::move(outcome), f32_list_to_python);
}

struct CreateSingFrameAudioQuery {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "create_sing_frame_audio_query";
  static constexpr std::array<const char*, 2> kPositional = {"score", "style_id"};
  static constexpr std::size_t kRequired = 2;
  static constexpr const char* kDoc =
      "create_sing_frame_audio_query($self, score, style_id)\n--\n\n";

  template <class Frame>
  struct Request {
    Score score;
    StyleId style;
  };
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    // `v` follows kPositional: the score is v[0] and style_id is v[1]. The && stops at the first
    // argument that fails, so its exception is the one raised, and `out` may be left partly
    // filled.
    return score_from_py(v[0], &out->score) &&
           extract_style_id(v[1], "style_id", &out->style.value);
  }
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return create_sing_frame_audio_query<typename Frame::Execution>(core.synthesizer.shared(),
                                                                    std::move(r.score), r.style);
  }
  static PyObject* to_python(Result<FrameAudioQuery> outcome) {
    return result_into_py(std::move(outcome), frame_audio_query_to_python);
  }
};

// No member depends on the frame, so `Request<Frame>` in CurveShape names this one type for every
// Frame and both run functions can take it directly.
struct CurveRequest {
  Score score;
  FrameAudioQuery query;
  StyleId style;
};

// (score, frame_audio_query, style_id) → one value per frame.
struct CurveShape {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr std::array<const char*, 3> kPositional = {"score", "frame_audio_query",
                                                             "style_id"};
  static constexpr std::size_t kRequired = 3;

  template <class Frame>
  using Request = CurveRequest;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    // The indexes match kPositional. The score and the query are read independently; their lengths
    // are not compared here.
    return score_from_py(v[0], &out->score) && frame_audio_query_from_py(v[1], &out->query) &&
           extract_style_id(v[2], "style_id", &out->style.value);
  }
  static constexpr auto to_python = curve_to_python;
};

struct CreateSingFrameF0 : CurveShape {
  static constexpr const char* kName = "create_sing_frame_f0";
  static constexpr const char* kDoc =
      "create_sing_frame_f0($self, score, frame_audio_query, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, CurveRequest r) {
    return create_sing_frame_f0<typename Frame::Execution>(
        core.synthesizer.shared(), std::move(r.score), std::move(r.query), r.style);
  }
};

// Differs from the f0 operation in name, doc and core function. A change to the arguments in
// CurveShape reaches both, but the two kDoc strings spell out the signature themselves and must be
// edited too.
struct CreateSingFrameVolume : CurveShape {
  static constexpr const char* kName = "create_sing_frame_volume";
  static constexpr const char* kDoc =
      "create_sing_frame_volume($self, score, frame_audio_query, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, CurveRequest r) {
    return create_sing_frame_volume<typename Frame::Execution>(
        core.synthesizer.shared(), std::move(r.score), std::move(r.query), r.style);
  }
};

struct FrameSynthesis {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "frame_synthesis";
  static constexpr std::array<const char*, 2> kPositional = {"frame_audio_query", "style_id"};
  static constexpr std::size_t kRequired = 2;
  // Adds a third argument for the asyncio flavour, which convert reads as v[2]. The blocking
  // flavour has no such argument, which is why there are two doc strings.
  static constexpr std::array<const char*, 1> kAsyncioKeywordOnly = {"cancellable"};
  static constexpr const char* kDoc = "frame_synthesis($self, frame_audio_query, style_id)\n--\n\n";
  static constexpr const char* kAsyncioDoc =
      "frame_synthesis($self, frame_audio_query, style_id, *, cancellable=...)\n--\n\n";

  template <class Frame>
  struct Request {
    FrameAudioQuery query;
    StyleId style;
    bool cancellable = false;
  };
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    if (!frame_audio_query_from_py(v[0], &out->query) ||
        !extract_style_id(v[1], "style_id", &out->style.value)) {
      return false;
    }
    // The constexpr test keeps the read of v[2] out of the blocking instantiation, where
    // `cancellable` stays false. For asyncio a null v[2] means that the keyword was not given, and
    // the initial false stands.
    if constexpr (Frame::kFlavour == Flavour::Asyncio) {
      return v[2] == nullptr || extract_bool_arg(v[2], "cancellable", &out->cancellable);
    }
    return true;
  }
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return frame_synthesis<typename Frame::Execution>(core.synthesizer.shared(), std::move(r.query),
                                                      r.style, r.cancellable);
  }
  static constexpr auto to_python = wav_to_python;
};

}  // namespace quorlith::python

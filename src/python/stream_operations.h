/*
 * Turns Python arguments into core requests for audio features, rendering and streaming.
 * CreateAudioFeature and Render go through convert, run and to_python, with Frame choosing the
 * execution. StreamingSynthesis has no to_python, and its order is stricter: check_range must
 * succeed between convert and run, because it fills the frames that run passes on. In `v` the
 * keyword arguments follow the positional ones, with null for a boolean flag that was not given.
 */
#pragma once

// The audio feature members of `Synthesizer` (operations.h): features of queries and
// the rendering of frame ranges; and the arguments of `streaming_synthesis`, whose
// frames differ per flavour (the stream keeps a hold on the cell).

#include <Python.h>

#include <array>
#include <span>
#include <utility>

#include "python/args.h"
#include "python/audio_feature_classes.h"
#include "python/exceptions.h"
#include "python/operations.h"
#include "python/return_values.h"
#include "python/synthesizer_cell.h"
#include "python/talk_operations.h"
#include "python/talk_records.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/stream_frames.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith::python {

struct CreateAudioFeature {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "create_audio_feature";
  static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
  static constexpr std::size_t kRequired = 2;
  // Supplies the keyword whose value arrives as v[2], after the two positional arguments.
  static constexpr auto kKeywordOnly = kUpspeak;
  static constexpr const char* kDoc =
      "create_audio_feature($self, audio_query, style_id, *, enable_interrogative_upspeak=...)"
      "\n--\n\n";

  template <class Frame>
  struct Request {
    AudioQuery query;
    StyleId style;
    bool upspeak = true;
  };
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    // A null v[2] keeps `upspeak` at its initial true, so `out` must be a fresh Request. The first
    // argument that fails ends the chain with its own exception.
    return audio_query_from_py(v[0], &out->query) &&
           extract_style_id(v[1], "style_id", &out->style.value) &&
           (v[2] == nullptr ||
            extract_bool_arg(v[2], "enable_interrogative_upspeak", &out->upspeak));
  }
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    // `r` is a copy owned by this call, so the query can be moved out of it. The style and the
    // flag are separate members and keep their values whatever the order of evaluation.
    return create_audio_feature<typename Frame::Execution>(core.synthesizer.shared(),
                                                           std::move(r.query), r.style, r.upspeak);
  }
  static PyObject* to_python(Result<AudioFeature> outcome) {
    if (!outcome) return raise_error(outcome.error());
    // The feature is moved into the Python object, whereas result_into_py would hand it over as an
    // lvalue.
    return new_py_audio_feature(std::move(*outcome));
  }
};

struct Render {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "render";
  static constexpr std::array<const char*, 1> kPositional = {"audio"};
  static constexpr std::size_t kRequired = 1;
  static constexpr const char* kDoc = "render($self, audio)\n--\n\n";

  // The request is the core's range type itself, the same for every Frame: a feature and the
  // frames to render from it.
  template <class Frame>
  using Request = AudioFeatureRange;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    return extract_audio_feature_or_slice(v[0], "audio", out);
  }
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return render_audio_feature<typename Frame::Execution>(core.synthesizer.shared(),
                                                           std::move(r.feature), r.frames);
  }
  static constexpr auto to_python = wav_to_python;
};

// streaming_synthesis(audio_query, style_id, *, start_offset, segment_length,
// enable_interrogative_upspeak): the arguments, and the range check that comes
// before the synthesizer is looked at.
struct StreamingSynthesis {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "streaming_synthesis";
  static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
  static constexpr std::size_t kRequired = 2;
  // The order fixes the indexes in convert: start_offset is v[2], segment_length is v[3] and
  // enable_interrogative_upspeak is v[4].
  static constexpr std::array<const char*, 3> kKeywordOnly = {"start_offset", "segment_length",
                                                              "enable_interrogative_upspeak"};
  static constexpr const char* kDoc =
      "streaming_synthesis($self, audio_query, style_id, *, start_offset=..., "
      "segment_length=..., enable_interrogative_upspeak=...)\n--\n\n";
  // These constants serve both as the initial values of the Request and as the defaults given to
  // extract_optional_seconds, which keeps the two in step.
  static constexpr double kDefaultStartOffset = 0.0;
  static constexpr double kDefaultSegmentLength = 0.3;

  struct Request {
    AudioQuery query;
    StyleId style;
    double start_offset = kDefaultStartOffset;
    double segment_length = kDefaultSegmentLength;
    bool upspeak = true;
    StreamFrames frames;  // set by check_range
  };
  static bool convert(std::span<PyObject* const> v, Request* out) {
    return audio_query_from_py(v[0], &out->query) &&
           extract_style_id(v[1], "style_id", &out->style.value) &&
           extract_optional_seconds(v[2], "start_offset", kDefaultStartOffset,
                                    &out->start_offset) &&
           extract_optional_seconds(v[3], "segment_length", kDefaultSegmentLength,
                                    &out->segment_length) &&
           (v[4] == nullptr ||
            extract_bool_arg(v[4], "enable_interrogative_upspeak", &out->upspeak));
  }
  // The start offset and segment length against the query's frames, kept as the
  // stream's frames: ValueError when out of range.
  static bool check_range(Request& r) {
    // The frame count is computed from the query and the upspeak flag, so convert must have
    // succeeded first. With neither keyword given, the check runs on an offset of 0.0 and a length
    // of 0.3.
    auto frames =
        to_stream_frames(r.start_offset, r.segment_length, query_frame_length(r.query, r.upspeak));
    // Only the message of the core error is used; it is raised as a plain ValueError and does not
    // go through raise_error.
    if (!frames) return raise_value_error(frames.error()->message());
    r.frames = *frames;
    return true;
  }
  // Takes the shared state as a shared_ptr and moves it on, where the other operations take a
  // SynthesizerCore. Without a prior check_range, `r.frames` would still hold its initial value.
  template <class Execution>
  static auto run(std::shared_ptr<const SynthesizerShared> shared, Request r) {
    return create_synthesis_stream<Execution>(std::move(shared), std::move(r.query), r.style,
                                              r.frames, r.upspeak);
  }
};

}  // namespace quorlith::python

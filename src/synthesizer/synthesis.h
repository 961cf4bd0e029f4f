#pragma once

// An audio query to the bytes of a WAV file for a style.
//
//   QL_TRY_ASSIGN(std::vector<std::uint8_t> wav, synthesis(*synth.shared(), query, style, {}));
//   auto later = synthesis<asyncs::BlockingThreadPool>(synth.shared(), query, style, options);
//
// The road is chosen once, when the call begins (common/talk_road.h). A style that a
// loaded model serves through its talk domain is decoded in one run of the talk decoder
// on the query's features, padded by 38 frames at each end, of whose wave 9728 samples
// are cut at each end; any other style goes the streaming road
// (stream/synthesis_by_streaming.h). Errors in this order: InvalidQuery (the query, and
// a WAV whose header fields cannot hold its size or rate), StyleNotFound, RunModel.
// Nothing partial is returned. Thread-safe.
//
// In an execution flavour (asyncs/flavour.h): SingleTasked gives the Result on the
// calling thread; BlockingThreadPool a Task whose steps (preparation, decoder run,
// PCM) are continuations of one another. Only the talk decoder's run honours
// `options.cancellable`. Abandoning the task stops the call before its next run.

#include <cstdint>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/common/synthesis_options.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {

using Wav = std::vector<std::uint8_t>;

template <class Flavour>
asyncs::InFlavour<Flavour, Result<Wav>> synthesis(std::shared_ptr<const SynthesizerShared> synth,
                                                  AudioQuery query, StyleId style_id,
                                                  SynthesisOptions options);

// The talk decoder's wave of the features: n × 256 samples for a decoder that
// gives 256 per frame. A wave shorter than both margins is a RunModel error.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<float>>> decode(
    std::shared_ptr<const SynthesizerShared> synth, DecoderFeature feature, StyleId style_id,
    bool cancellable);

Result<Wav> synthesis(const SynthesizerShared& synth, const AudioQuery& query, StyleId style_id,
                      const SynthesisOptions& options);
Result<std::vector<float>> decode(const SynthesizerShared& synth, DecoderFeature feature,
                                  StyleId style_id);

}  // namespace quorlith

#pragma once

// An audio query to the bytes of a WAV file for a style.
//
//   QL_TRY_ASSIGN(std::vector<std::uint8_t> wav, synthesis(*synth.shared(), query, style, {}));
//
// A style that a loaded model serves through its talk domain is decoded in one run
// of the talk decoder on the query's features, padded by 38 frames at each end, of
// whose wave 9728 samples are cut at each end; any other style goes the streaming
// road (synthesis_by_streaming.h). Errors in this order: InvalidQuery (the query,
// and a WAV whose header fields cannot hold its size or rate), StyleNotFound,
// RunModel. Nothing partial is returned. Thread-safe.

#include <cstdint>
#include <vector>

#include "asyncs/task.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/common/synthesis_options.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {

// `cancel` stops the call before its decoder run, or during it when the options
// make it cancellable.
Result<std::vector<std::uint8_t>> synthesis(const SynthesizerShared& synth, const AudioQuery& query,
                                            StyleId style_id, const SynthesisOptions& options,
                                            const asyncs::CancelToken& cancel = {});

// The talk decoder's wave of the features: n × 256 samples for a decoder that
// gives 256 per frame. A wave shorter than both margins is a RunModel error.
Result<std::vector<float>> decode(const SynthesizerShared& synth, DecoderFeature feature,
                                  StyleId style_id, bool cancellable,
                                  const asyncs::CancelToken& cancel = {});

}  // namespace quorlith

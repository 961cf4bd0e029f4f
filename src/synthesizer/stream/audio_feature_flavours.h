#pragma once

// The audio feature operations in either execution flavour, as the Python classes call
// them: on the calling thread (SingleTasked, the Result) or as steps on the worker pool
// (BlockingThreadPool, a Task). The runs of the streaming models are never cancellable.
// Every step owns what it uses, so a task may outlive its caller. Streams are
// create_synthesis_stream (synthesis_stream.h).
//
//   QL_TRY_ASSIGN(AudioFeature f, create_audio_feature<SingleTasked>(shared, query, style, true));
//   Task<Result<AudioFeature>> later = create_audio_feature<BlockingThreadPool>(...);

#include <cstdint>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/stream/audio_feature.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/frame_range.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith {

template <class Flavour>
auto create_audio_feature(std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query,
                          StyleId style_id, bool enable_interrogative_upspeak) {
  return precompute_render<Flavour>(std::move(synthesizer), std::move(query), style_id,
                                    enable_interrogative_upspeak);
}

// `range` has been checked against the feature (check_audio_feature_range).
template <class Flavour>
auto render_audio_feature(std::shared_ptr<const SynthesizerShared> synthesizer,
                          SharedAudioFeature feature, FrameRange range) {
  return render<Flavour>(std::move(synthesizer), std::move(feature), range);
}

}  // namespace quorlith

#pragma once

// The audio feature operations in either execution flavour: each runs once,
// synchronously, on the calling thread (SingleTasked) or as one job on the worker
// pool (BlockingThreadPool, giving a Task). The runs of the streaming models are
// never cancellable. Every job owns what it uses, so it may outlive its caller.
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
  return Flavour::run([synthesizer = std::move(synthesizer), query = std::move(query), style_id,
                       enable_interrogative_upspeak]() -> Result<AudioFeature> {
    return precompute_render(*synthesizer, query, style_id, enable_interrogative_upspeak);
  });
}

// `range` has been checked against the feature (check_audio_feature_range).
template <class Flavour>
auto render_audio_feature(std::shared_ptr<const SynthesizerShared> synthesizer,
                          SharedAudioFeature feature, FrameRange range) {
  return Flavour::run([synthesizer = std::move(synthesizer), feature = std::move(feature),
                       range]() -> Result<std::vector<std::uint8_t>> {
    return render(*synthesizer, *feature, range);
  });
}

// `start_offset` and `segment_length` have been checked with to_stream_frames.
template <class Flavour>
auto create_synthesis_stream(std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query,
                             StyleId style_id, double start_offset, double segment_length,
                             bool enable_interrogative_upspeak) {
  return Flavour::run([synthesizer = std::move(synthesizer), query = std::move(query), style_id,
                       start_offset, segment_length,
                       enable_interrogative_upspeak]() -> Result<SynthesisStream<Flavour>> {
    QL_TRY_ASSIGN(StreamParts parts,
                  prepare_synthesis_stream(*synthesizer, query, style_id, start_offset,
                                           segment_length, enable_interrogative_upspeak));
    return SynthesisStream<Flavour>(
        make_synthesis_stream_inner<Flavour>(synthesizer, std::move(parts)));
  });
}

}  // namespace quorlith

/*
 * Renders a whole query to PCM by way of its audio feature, then wraps the samples as one WAV. A
 * failed render returns its error before any WAV is built, and the header takes its sampling rate
 * and channel choice from the same query.
 */
#include "synthesis_by_streaming.h"

#include "audio_feature_precompute.h"
#include "engine/talk/validated_audio_query.h"
#include "engine/wav.h"

namespace quorlith {

Result<std::vector<std::uint8_t>> synthesis_by_streaming(const SynthesizerShared& synth,
                                                         const AudioQuery& query, StyleId style_id,
                                                         const SynthesisOptions& options) {
  QL_TRY_ASSIGN(const std::vector<std::uint8_t> pcm,
                render_query_through_feature(synth, query, style_id,
                                             options.enable_interrogative_upspeak));
  return build_wav_bytes(pcm, query.output_sampling_rate.get(), query.output_stereo);
}

}  // namespace quorlith

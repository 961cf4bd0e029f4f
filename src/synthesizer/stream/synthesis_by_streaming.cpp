#include "synthesizer/stream/synthesis_by_streaming.h"

#include <cstdint>
#include <optional>

#include "core/adjust/decoder_padding.h"
#include "engine/wav.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"

namespace quorlith {

Result<std::vector<std::uint8_t>> synthesis_by_streaming(const SynthesizerShared& synth,
                                                         const AudioQuery& query, StyleId style_id,
                                                         const SynthesisOptions& options) {
  QL_TRY_ASSIGN(const AudioFeature feature,
                precompute_render(synth, query, style_id, options.enable_interrogative_upspeak));
  const PcmOptions& pcm = feature.pcm_options();
  // The header must hold the size of the whole render, before the renderer runs.
  const std::optional<std::uint64_t> pcm_bytes =
      pcm_byte_length(feature.frame_length() * kSamplesPerFrame, pcm);
  QL_TRY(check_wav_fields(pcm_bytes.value_or(UINT64_MAX), pcm.output_sampling_rate,
                          pcm.output_stereo));
  QL_TRY_ASSIGN(const std::vector<std::uint8_t> samples,
                render(synth, feature, whole_range(feature)));
  return build_wav_bytes(samples, pcm.output_sampling_rate, pcm.output_stereo);
}

}  // namespace quorlith

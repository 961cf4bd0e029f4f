/*
 * Produces a complete WAV in one go by way of the streaming models. The query becomes an audio
 * feature, the size of its PCM is checked, the whole range is rendered as a single segment, and
 * the header is put in front of the samples. A failure at one step ends the chain with that error.
 */
#include "synthesizer/stream/synthesis_by_streaming.h"

#include <utility>

#include "core/adjust/decoder_padding.h"
#include "engine/wav.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"

namespace quorlith {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

template <class Flavour>
InFlavour<Flavour, Result<std::vector<std::uint8_t>>> synthesis_by_streaming(
    std::shared_ptr<const SynthesizerShared> synth, AudioQuery query, StyleId style_id,
    SynthesisOptions options) {
  using Wav = Result<std::vector<std::uint8_t>>;
  // synth is copied into both arguments, not moved: their evaluation order is unspecified, and the
  // second step needs it after the first has finished.
  return Flavour::and_then(
      precompute_render<Flavour>(synth, std::move(query), style_id,
                                 options.enable_interrogative_upspeak),
      [synth](AudioFeature made) -> InFlavour<Flavour, Wav> {
        const SharedAudioFeature feature = into_shared_audio_feature(std::move(made));
        // A copy, because the last lambda uses the options without holding the feature.
        const PcmOptions pcm = feature->pcm_options();
        // The header must hold the size of the whole render, before the renderer runs.
        if (auto size = wav_data_size(feature->frame_length() * kSamplesPerFrame, pcm); !size) {
          // The other path returns a flavoured chain, so the finished error is wrapped to the same
          // type.
          return Flavour::ready(Wav(std::move(size).error()));
        }
        // whole_range fits the feature by construction, so no range check is needed.
        return Flavour::and_then(render<Flavour>(synth, feature, whole_range(*feature)),
                                 [pcm](std::vector<std::uint8_t> samples) {
                                   return build_wav_bytes(samples, pcm.output_sampling_rate,
                                                          pcm.output_stereo);
                                 });
      });
}

// The body is visible only here, so each flavour in use is instantiated by name.
template InFlavour<SingleTasked, Result<std::vector<std::uint8_t>>>
    synthesis_by_streaming<SingleTasked>(std::shared_ptr<const SynthesizerShared>, AudioQuery,
                                         StyleId, SynthesisOptions);
template InFlavour<BlockingThreadPool, Result<std::vector<std::uint8_t>>>
    synthesis_by_streaming<BlockingThreadPool>(std::shared_ptr<const SynthesizerShared>, AudioQuery,
                                               StyleId, SynthesisOptions);

}  // namespace quorlith

/*
 * Turns an audio query and a style into WAV bytes, either with one run of the talk decoder or by
 * handing the whole call to the streaming road. On the talk road the query is validated and
 * expanded to frame features, the features are padded and decoded, and the margins are cut from
 * the wave before it becomes PCM. Each stage there returns a Result and the first error ends the
 * chain, so an invalid query is reported before the style is looked up. The plain overloads run
 * the same chain in SingleTasked.
 */
#include "synthesizer/synthesis.h"

#include <string>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/talk/validated_audio_query.h"
#include "engine/wav.h"
#include "synthesizer/common/talk_road.h"
#include "synthesizer/stream/synthesis_by_streaming.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

// A query on the talk road, ready for its decoder run.
struct TalkSynthesis {
  DecoderFeature feature;
  // Held beside the feature because the decoder run consumes the feature, while these options are
  // needed again once the wave exists.
  PcmOptions pcm;
};

// Does all the work that needs only the query, so that its errors come before any session is
// looked up. The frame count is widened to 64 bits before the multiplication: 100 frames stand for
// 25600 samples.
Result<TalkSynthesis> prepare_talk(const AudioQuery& query, bool enable_interrogative_upspeak) {
  QL_TRY_ASSIGN(const ValidatedAudioQuery validated, validate_audio_query(query));
  TalkSynthesis talk{query_to_decoder_feature(validated, enable_interrogative_upspeak),
                     pcm_options_of(validated)};
  // The header must hold the size of the wave the features make, before any run.
  QL_TRY(wav_data_size(static_cast<std::uint64_t>(talk.feature.frame_count()) * kSamplesPerFrame,
                       talk.pcm));
  return talk;
}

Result<PreparedRun> prepare_decode(const Status& status, DecoderFeature feature, StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                status.session_for<TalkDomain>(style_id, TalkOperation::Decode));
  // Read before the vectors are moved out of the feature; frame_count() is the size of f0 and
  // would no longer be n afterwards.
  const std::size_t n = feature.frame_count();
  const ArrayF32 phoneme =
      reshape_to_2d(ArrayF32::vector(std::move(feature.phoneme)), n, kPhonemeClassCount);
  PaddedDecoderFeature padded =
      pad_decoder_feature(ArrayF32::vector(std::move(feature.f0)), phoneme);
  // The row count after padding, again taken before padded.f0 is moved. With 38 frames at each
  // end, 100 frames become 176 rows, and both inputs must have that many.
  const std::size_t rows = padded.f0.size();
  return PreparedRun{
      std::move(serving.cell),
      make_decode_inputs({std::move(padded.f0).reshaped({rows, 1}), std::move(padded.phoneme),
                          make_speaker_id(serving.inner_voice_id.value)})};
}

Result<std::vector<float>> without_margins(ArrayF32 wave) {
  const std::vector<float>& samples = wave.data();
  // The subtraction of iterators below is valid only when both margins fit. Exactly 2 × 9728 =
  // 19456 samples pass and give an empty wave; 19455 are an error.
  if (samples.size() < 2 * kDecoderPaddingSamples) {
    return run_model_error(make_cause(
        "the decoder returned " + std::to_string(samples.size()) + " samples, fewer than the " +
        std::to_string(2 * kDecoderPaddingSamples) + " of its margins"));
  }
  return std::vector<float>(samples.begin() + kDecoderPaddingSamples,
                            samples.end() - kDecoderPaddingSamples);
}

template <class Flavour>
InFlavour<Flavour, Result<Wav>> talk_synthesis(std::shared_ptr<const SynthesizerShared> synth,
                                               AudioQuery query, StyleId style_id,
                                               SynthesisOptions options) {
  return Flavour::and_then(
      Flavour::start([query = std::move(query), options] {
        return prepare_talk(query, options.enable_interrogative_upspeak);
      }),
      [synth = std::move(synth), style_id, options](TalkSynthesis talk) {
        // The feature is moved into the decode while pcm is copied into the next step. They are
        // separate members, so the order in which the two arguments are evaluated does not matter.
        return Flavour::and_then(
            decode<Flavour>(synth, std::move(talk.feature), style_id, options.cancellable),
            [pcm = talk.pcm](std::vector<float> wave) { return wav_from_wave(wave, pcm); });
      });
}

}  // namespace

template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> decode(
    std::shared_ptr<const SynthesizerShared> synth, DecoderFeature feature, StyleId style_id,
    bool cancellable) {
  // The first step finds the session and builds the inputs, the second runs them. Only the
  // PreparedRun passes between the two, and without_margins is applied to the converted output, so
  // callers get a wave without padding.
  return Flavour::and_then(
      Flavour::start([synth = std::move(synth), feature = std::move(feature), style_id]() mutable {
        return prepare_decode(synth->status, std::move(feature), style_id);
      }),
      [cancellable](PreparedRun run) {
        return run_operation<Flavour>(std::move(run), {cancellable}, convert_decode_output,
                                      without_margins);
      });
}

template <class Flavour>
InFlavour<Flavour, Result<Wav>> synthesis(std::shared_ptr<const SynthesizerShared> synth,
                                          AudioQuery query, StyleId style_id,
                                          SynthesisOptions options) {
  // Joined with then rather than and_then because talk_road gives a plain TalkRoad, not a Result.
  // The first step copies synth, since the second needs its own reference for whichever road it
  // enters.
  return Flavour::then(
      Flavour::start([synth, style_id] { return talk_road(synth->status, style_id); }),
      [synth, query = std::move(query), style_id,
       options](TalkRoad road) mutable -> InFlavour<Flavour, Result<Wav>> {
        if (road == TalkRoad::Streaming) {
          return synthesis_by_streaming<Flavour>(std::move(synth), std::move(query), style_id,
                                                 options);
        }
        return talk_synthesis<Flavour>(std::move(synth), std::move(query), style_id, options);
      });
}

// The template bodies live in this source file, so other files can link only against the flavours
// instantiated here. A new flavour needs its own line below.
#define QL_INSTANTIATE(Flavour)                                                         \
  template InFlavour<Flavour, Result<Wav>> synthesis<Flavour>(                          \
      std::shared_ptr<const SynthesizerShared>, AudioQuery, StyleId, SynthesisOptions); \
  template InFlavour<Flavour, Result<std::vector<float>>> decode<Flavour>(              \
      std::shared_ptr<const SynthesizerShared>, DecoderFeature, StyleId, bool);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<Wav> synthesis(const SynthesizerShared& synth, const AudioQuery& query, StyleId style_id,
                      const SynthesisOptions& options) {
  // SingleTasked finishes on the calling thread before this returns, so the caller's reference
  // covers the whole call. A pool task could outlive it, which is why the template takes a
  // shared_ptr.
  return synthesis<SingleTasked>(borrowed(synth), query, style_id, options);
}

Result<std::vector<float>> decode(const SynthesizerShared& synth, DecoderFeature feature,
                                  StyleId style_id) {
  return decode<SingleTasked>(borrowed(synth), std::move(feature), style_id, false);
}

}  // namespace quorlith

/*
 * Turns a query into the rows a streaming render starts from. The query is counted, validated and
 * expanded into f0 and phoneme features, which are padded at both ends, run once through the
 * generator, trimmed, and wrapped in an AudioFeature whose length is compared with the count. The
 * work is chained with Flavour::start and Flavour::and_then, so a single body serves both
 * execution flavours. Values pass from step to step by move or copy, with no mutable state shared
 * between them.
 */
#include "synthesizer/stream/audio_feature_precompute.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/infer/domains/streaming_talk.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/talk/validated_audio_query.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

// What the model run needs once the style has been resolved; the run step takes its session and
// inputs from here and no longer needs the synthesizer.
struct PreparedGenerator {
  SharedSessionCell cell;
  // A failure to build the inputs is not returned by prepare_generator; it travels in this value
  // to run_operation.
  CauseOr<NamedInputs> inputs;
  // Kept beside the inputs because they are moved into the run, while the output check still needs
  // the count.
  std::size_t padded_frames = 0;
};

// Looks up the session first, so an unserved style returns its error before any padding is done.
// The model is given the inner voice id that comes with the session, not the style id.
Result<PreparedGenerator> prepare_generator(const Status& status, ArrayF32 f0, ArrayF32 phoneme,
                                            StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                status.session_for<StreamingTalkDomain>(
                    style_id, StreamingTalkOperation::GenerateFullIntermediate));
  // The length of f0 sets the frame count for both arrays, so phoneme must hold exactly n ×
  // kPhonemeClassCount values.
  const std::size_t n = f0.size();
  PaddedDecoderFeature padded =
      pad_decoder_feature(f0, reshape_to_2d(std::move(phoneme), n, kPhonemeClassCount));
  // With 38 padding frames at each end, a query of 100 frames becomes 176, and f0 gets a second
  // axis of length 1 to make a 176 × 1 input.
  const std::size_t padded_frames = n + 2 * kDecoderPaddingFrames;
  return PreparedGenerator{std::move(serving.cell),
                           make_decode_inputs({std::move(padded.f0).reshaped({padded_frames, 1}),
                                               std::move(padded.phoneme),
                                               make_speaker_id(serving.inner_voice_id.value)}),
                           padded_frames};
}

// Checks the model's output and cuts its ends. For 100 frames, 176 rows come in and 24 are dropped
// at each end, leaving 128: the utterance and its 14 margin rows on either side. The spec must
// have two axes, since both are read before any check.
Result<std::vector<float>> generator_rows(ArrayF32 spec, std::size_t padded_frames) {
  const std::size_t rows = spec.shape()[0];
  const std::size_t columns = spec.shape()[1];
  // This must come before the cut: a matching count is at least 76 rows, so removing 48 cannot run
  // past either end.
  if (rows != padded_frames) {
    return run_model_error(make_cause(
        "`generate_full_intermediate` returned an output with a different number of frames "
        "than the input: expected " +
        std::to_string(padded_frames) + " frames, got " + std::to_string(rows) + " frames"));
  }
  if (columns != AudioFeature::kColumns) {
    return run_model_error(make_cause("`generate_full_intermediate` returned an output with " +
                                      std::to_string(columns) + " columns. expected " +
                                      std::to_string(AudioFeature::kColumns) + " columns"));
  }
  const auto& values = spec.data();
  // The values lie row after row, so whole rows are skipped by counting values: 24 × 80 = 1920
  // from each end.
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(kGeneratorCutRows * columns);
  const auto last = values.end() - static_cast<std::ptrdiff_t>(kGeneratorCutRows * columns);
  return std::vector<float>(first, last);
}

// A query ready for the generator: its features, and what the feature keeps.
struct PreparedFeature {
  DecoderFeature decoder;
  PcmOptions pcm;
  // Utterance frames without margins or padding, to be compared with AudioFeature::frame_length().
  std::uint64_t expected = 0;
};

Result<PreparedFeature> prepare_feature(const AudioQuery& query, bool enable_interrogative_upspeak,
                                        std::optional<std::uint64_t> frames) {
  // The count comes from the query before validation, and query_frame_length is called only when
  // the caller gave no count. If validation then fails, the count is dropped along with the rest.
  const std::uint64_t expected =
      frames ? *frames : query_frame_length(query, enable_interrogative_upspeak);
  QL_TRY_ASSIGN(const ValidatedAudioQuery validated, validate_audio_query(query));
  return PreparedFeature{query_to_decoder_feature(validated, enable_interrogative_upspeak),
                         pcm_options_of(validated), expected};
}

// Compares two separately obtained lengths: the count taken from the query and the one left after
// padding, running and cutting. Changing the padding, the cut or the margin alone breaks the
// match, since 2 × (38 − 24) must equal 2 × 14.
AudioFeature feature_of(std::vector<float> rows, StyleId style_id, const PcmOptions& pcm,
                        std::uint64_t expected) {
  AudioFeature feature(std::move(rows), style_id, pcm);
  if (feature.frame_length() != expected) {
    const std::string message =
        "assertion `left == right` failed: the actual `AudioFeature` length is different from "
        "expected value. this is a bug\n  left: " +
        std::to_string(expected) + "\n right: " + std::to_string(feature.frame_length());
    internal_error(message.c_str());
  }
  return feature;
}

}  // namespace

// Preparation and the model run are separate steps, and an error from the first is the result of
// the whole. The first lambda is mutable so that the captured arrays can be moved out instead of
// copied.
template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> generate_full_intermediate(
    std::shared_ptr<const SynthesizerShared> synthesizer, ArrayF32 f0, ArrayF32 phoneme,
    StyleId style_id) {
  return Flavour::and_then(
      Flavour::start([synthesizer = std::move(synthesizer), f0 = std::move(f0),
                      phoneme = std::move(phoneme), style_id]() mutable {
        return prepare_generator(synthesizer->status, std::move(f0), std::move(phoneme), style_id);
      }),
      [](PreparedGenerator run) {
        return run_operation<Flavour>(std::move(run.cell), std::move(run.inputs), {},
                                      convert_generate_full_intermediate_output,
                                      [padded_frames = run.padded_frames](ArrayF32 spec) {
                                        return generator_rows(std::move(spec), padded_frames);
                                      });
      });
}

// Validation comes before the style lookup, so an invalid query with an unknown style reports the
// query error.
template <class Flavour>
InFlavour<Flavour, Result<AudioFeature>> precompute_render(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    bool enable_interrogative_upspeak, std::optional<std::uint64_t> frames) {
  return Flavour::and_then(
      Flavour::start([query = std::move(query), enable_interrogative_upspeak, frames] {
        return prepare_feature(query, enable_interrogative_upspeak, frames);
      }),
      [synthesizer = std::move(synthesizer), style_id](PreparedFeature prepared) {
        // The options and the count are copied into the last step because prepared ends with this
        // lambda, while the generator's task may finish later. The synthesizer pointer is copied
        // too, as the captures of this lambda are const.
        return Flavour::and_then(generate_full_intermediate<Flavour>(
                                     synthesizer, feature_rows_to_array(prepared.decoder.f0),
                                     feature_rows_to_array(prepared.decoder.phoneme), style_id),
                                 [style_id, pcm = prepared.pcm, expected = prepared.expected](
                                     std::vector<float> rows) -> Result<AudioFeature> {
                                   return feature_of(std::move(rows), style_id, pcm, expected);
                                 });
      });
}

// The template bodies are visible only in this source, so each flavour in use has to be
// instantiated here; a further flavour without its own line would fail at link time.
#define QL_INSTANTIATE(Flavour)                                                                \
  template InFlavour<Flavour, Result<std::vector<float>>> generate_full_intermediate<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, ArrayF32, ArrayF32, StyleId);                  \
  template InFlavour<Flavour, Result<AudioFeature>> precompute_render<Flavour>(                \
      std::shared_ptr<const SynthesizerShared>, AudioQuery, StyleId, bool,                     \
      std::optional<std::uint64_t>);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<AudioFeature> precompute_render(const SynthesizerShared& synthesizer,
                                       const AudioQuery& query, StyleId style_id,
                                       bool enable_interrogative_upspeak) {
  // SingleTasked gives the Result itself, so the borrowed synthesizer only has to last for this
  // call. The query is copied, because the template takes it by value.
  return precompute_render<SingleTasked>(borrowed(synthesizer), query, style_id,
                                         enable_interrogative_upspeak);
}

Result<std::vector<float>> generate_full_intermediate(const SynthesizerShared& synthesizer,
                                                      ArrayF32 f0, ArrayF32 phoneme,
                                                      StyleId style_id) {
  return generate_full_intermediate<SingleTasked>(borrowed(synthesizer), std::move(f0),
                                                  std::move(phoneme), style_id);
}

}  // namespace quorlith

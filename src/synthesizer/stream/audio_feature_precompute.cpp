#include "synthesizer/stream/audio_feature_precompute.h"

#include <algorithm>
#include <string>

#include "core/adjust/decoder_padding.h"
#include "core/infer/domains/streaming_talk.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/talk/validated_audio_query.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {
namespace {

Error run_model_error(Cause cause) {
  return errors::RunModel{nullptr, std::move(cause)};
}

}  // namespace

Result<AudioFeature> precompute_render(const SynthesizerShared& synthesizer,
                                       const AudioQuery& query, StyleId style_id,
                                       bool enable_interrogative_upspeak) {
  const std::uint64_t expected = query_frame_length(query, enable_interrogative_upspeak);
  QL_TRY_ASSIGN(const ValidatedAudioQuery validated, validate_audio_query(query));
  const DecoderFeature decoder = query_to_decoder_feature(validated, enable_interrogative_upspeak);
  QL_TRY_ASSIGN(std::vector<float> rows,
                generate_full_intermediate(synthesizer, feature_rows_to_array(decoder.f0),
                                           feature_rows_to_array(decoder.phoneme), style_id));
  AudioFeature feature(std::move(rows), style_id,
                       PcmOptions{validated.volume_scale, validated.output_sampling_rate.get(),
                                  validated.output_stereo});
  if (feature.frame_length() != expected) {
    const std::string message =
        "assertion `left == right` failed: the actual `AudioFeature` length is different from "
        "expected value. this is a bug\n  left: " +
        std::to_string(expected) + "\n right: " + std::to_string(feature.frame_length());
    internal_error(message.c_str());
  }
  return feature;
}

Result<std::vector<float>> generate_full_intermediate(const SynthesizerShared& synthesizer,
                                                      ArrayF32 f0, ArrayF32 phoneme,
                                                      StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                synthesizer.status.session_for<StreamingTalkDomain>(
                    style_id, StreamingTalkOperation::GenerateFullIntermediate));

  const std::size_t n = f0.size();
  PaddedDecoderFeature padded =
      pad_decoder_feature(f0, reshape_to_2d(std::move(phoneme), n, kPhonemeClassCount));
  const std::size_t padded_frames = n + 2 * kDecoderPaddingFrames;

  auto inputs = make_decode_inputs({std::move(padded.f0).reshaped({padded_frames, 1}),
                                    std::move(padded.phoneme),
                                    make_speaker_id(serving.inner_voice_id.value)});
  if (!inputs) return run_model_error(std::move(inputs).error());
  RunResult outputs = run_blocking({std::move(serving.cell), std::move(*inputs)});
  if (!outputs) return run_model_error(std::move(outputs).error());
  auto spec = convert_generate_full_intermediate_output(std::move(*outputs));
  if (!spec) return run_model_error(std::move(spec).error());

  const std::size_t rows = spec->shape()[0];
  const std::size_t columns = spec->shape()[1];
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
  const auto& values = spec->data();
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(kGeneratorCutRows * columns);
  const auto last = values.end() - static_cast<std::ptrdiff_t>(kGeneratorCutRows * columns);
  return std::vector<float>(first, last);
}

}  // namespace quorlith

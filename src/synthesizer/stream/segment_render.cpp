#include "synthesizer/stream/segment_render.h"

#include <string>

#include "core/adjust/output_checks.h"
#include "core/infer/domains/streaming_talk.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/pcm.h"

namespace quorlith {
namespace {

Error run_model_error(Cause cause) {
  return errors::RunModel{nullptr, std::move(cause)};
}

}  // namespace

FrameRange whole_range(const AudioFeature& feature) {
  return {0, feature.frame_length()};
}

FrameRange check_audio_feature_range(const AudioFeature& feature, FrameRange range) {
  const std::uint64_t frames = feature.frame_length();
  if (range.end < range.start || range.end > frames) {
    std::string message;
    if (range.start > frames) {
      message = "range start index " + std::to_string(range.start) +
                " out of range for audio feature of length " + std::to_string(frames);
    } else if (range.end > frames) {
      message = "range end index " + std::to_string(range.end) +
                " out of range for audio feature of length " + std::to_string(frames);
    } else {
      message = "range starts at " + std::to_string(range.start) + " but ends at " +
                std::to_string(range.end);
    }
    internal_error(message.c_str());
  }
  return range;
}

Result<ArrayF32> render_audio_segment(const SynthesizerShared& synthesizer, ArrayF32 spec,
                                      StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving, synthesizer.status.session_for<StreamingTalkDomain>(
                                            style_id, StreamingTalkOperation::RenderAudioSegment));
  auto inputs = make_render_audio_segment_inputs({std::move(spec)});
  if (!inputs) return run_model_error(std::move(inputs).error());
  RunResult outputs = run_blocking({std::move(serving.cell), std::move(*inputs)});
  if (!outputs) return run_model_error(std::move(outputs).error());
  auto wave = convert_render_audio_segment_output(std::move(*outputs));
  if (!wave) return run_model_error(std::move(wave).error());
  return std::move(*wave);
}

Result<std::vector<std::uint8_t>> render(const SynthesizerShared& synthesizer,
                                         const AudioFeature& feature, FrameRange range) {
  constexpr std::size_t kColumns = AudioFeature::kColumns;
  const std::size_t rows = range.size() + 2 * AudioFeature::kMarginRows;
  const auto values = feature.internal_state().subspan(range.start * kColumns, rows * kColumns);
  ArrayF32 spec({rows, kColumns}, std::vector<float>(values.begin(), values.end()));

  QL_TRY_ASSIGN(ArrayF32 wave,
                render_audio_segment(synthesizer, std::move(spec), feature.style_id()));
  QL_TRY_ASSIGN(std::vector<float> kept, trim_margin_from_wave(wave));
  return to_s16le_pcm(kept, feature.pcm_options());
}

}  // namespace quorlith

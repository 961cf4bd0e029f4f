/*
 * Turns a stretch of an audio feature into 16-bit PCM bytes in three steps. spec_of copies the
 * wanted rows with their context, render_audio_segment finds the streaming session for the style
 * and runs the model, and pcm_of cuts the context's samples off the wave and converts the rest.
 * render does not check its range, so one that does not come from whole_range has to pass
 * check_audio_feature_range first.
 */
#include "synthesizer/stream/segment_render.h"

#include <string>
#include <utility>

#include "core/adjust/output_checks.h"
#include "core/infer/domains/streaming_talk.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/pcm.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

// The style lookup comes first, so a style without a streaming model fails before any inputs are
// built. The session cell moves into the PreparedRun, which carries it to the run.
Result<PreparedRun> prepare_render(const Status& status, ArrayF32 spec, StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving, status.session_for<StreamingTalkDomain>(
                                            style_id, StreamingTalkOperation::RenderAudioSegment));
  return PreparedRun{std::move(serving.cell), make_render_audio_segment_inputs({std::move(spec)})};
}

// The rows of the range with their context.
ArrayF32 spec_of(const AudioFeature& feature, FrameRange range) {
  constexpr std::size_t kColumns = AudioFeature::kColumns;
  // The feature's rows begin with its leading context, so frame f sits at row f + 14 and the copy
  // starts at row range.start. For [10, 30) that gives 20 + 28 = 48 rows, 10 to 57, with frame 10
  // at row 24.
  const std::size_t rows = range.size() + 2 * AudioFeature::kMarginRows;
  const auto values = feature.internal_state().subspan(range.start * kColumns, rows * kColumns);
  return ArrayF32({rows, kColumns}, std::vector<float>(values.begin(), values.end()));
}

Result<std::vector<std::uint8_t>> pcm_of(const ArrayF32& wave, const PcmOptions& options) {
  // The margin is counted in samples of the model's wave, so it must go before the conversion
  // applies the output options.
  QL_TRY_ASSIGN(std::vector<float> kept, trim_margin_from_wave(wave));
  return to_s16le_pcm(kept, options);
}

}  // namespace

FrameRange whole_range(const AudioFeature& feature) {
  return {0, feature.frame_length()};
}

FrameRange check_audio_feature_range(const AudioFeature& feature, FrameRange range) {
  const std::uint64_t frames = feature.frame_length();
  // These two tests are enough: start ≤ end ≤ frames already implies start ≤ frames.
  if (range.end < range.start || range.end > frames) {
    std::string message;
    // With 100 frames, {120, 110} is reported as a bad start, {50, 120} as a bad end and {60, 40}
    // as a reversed range.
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

template <class Flavour>
InFlavour<Flavour, Result<ArrayF32>> render_audio_segment(
    std::shared_ptr<const SynthesizerShared> synthesizer, ArrayF32 spec, StyleId style_id) {
  return Flavour::and_then(
      Flavour::start(
          [synthesizer = std::move(synthesizer), spec = std::move(spec), style_id]() mutable {
            return prepare_render(synthesizer->status, std::move(spec), style_id);
          }),
      [](PreparedRun run) {
        // The wave passes through untouched, its margin samples included; trimming is left to
        // pcm_of.
        return run_operation<Flavour>(std::move(run), {}, convert_render_audio_segment_output,
                                      [](ArrayF32 wave) -> Result<ArrayF32> { return wave; });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<std::vector<std::uint8_t>>> render(
    std::shared_ptr<const SynthesizerShared> synthesizer, SharedAudioFeature feature,
    FrameRange range) {
  // spec_of gives a plain array rather than a Result, hence then outside and and_then inside. The
  // lambdas hold the feature by shared pointer until the model step is set up; the last one needs
  // only its copy of the PCM options.
  return Flavour::then(
      Flavour::start([feature, range] { return spec_of(*feature, range); }),
      [synthesizer = std::move(synthesizer), feature](ArrayF32 spec) {
        return Flavour::and_then(
            render_audio_segment<Flavour>(synthesizer, std::move(spec), feature->style_id()),
            [pcm = feature->pcm_options()](ArrayF32 wave) { return pcm_of(wave, pcm); });
      });
}

// The template bodies are visible only here, so a further flavour needs its own line below to
// link.
#define QL_INSTANTIATE(Flavour)                                                   \
  template InFlavour<Flavour, Result<ArrayF32>> render_audio_segment<Flavour>(    \
      std::shared_ptr<const SynthesizerShared>, ArrayF32, StyleId);               \
  template InFlavour<Flavour, Result<std::vector<std::uint8_t>>> render<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, SharedAudioFeature, FrameRange);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<ArrayF32> render_audio_segment(const SynthesizerShared& synthesizer, ArrayF32 spec,
                                      StyleId style_id) {
  return render_audio_segment<SingleTasked>(borrowed(synthesizer), std::move(spec), style_id);
}

Result<std::vector<std::uint8_t>> render(const SynthesizerShared& synthesizer,
                                         const AudioFeature& feature, FrameRange range) {
  // SingleTasked finishes before returning, so borrowed pointers last long enough.
  return render<SingleTasked>(borrowed(synthesizer), borrowed(feature), range);
}

}  // namespace quorlith

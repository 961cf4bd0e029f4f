#include "synthesizer/song/frame_synthesis.h"

#include <optional>
#include <utility>

#include "asyncs/flavour.h"
#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/song/frame_query_warnings.h"
#include "engine/song/song_interpretation.h"
#include "engine/wav.h"

namespace quorlith {
namespace {

constexpr const char* kLengthMismatchNote =
    "おそらく`f0`または`volume`の長さが、`frame_length`の合計値と異なるためです";

Error run_model_error(Cause source) {
  return errors::RunModel{nullptr, std::move(source)};
}

// What is left of a frame synthesis once its inputs are built: the decoder run (none
// for an empty query) and how its wave becomes WAV bytes.
struct PreparedFrameSynthesis {
  std::optional<RunRequest> run;
  bool lengths_differ = false;
  PcmOptions pcm;
};

// A RunModel error of the decode gets the note when f0 or volume do not fit the frames.
Error with_length_note(Error error, bool lengths_differ) {
  const auto* run_model = error.as<errors::RunModel>();
  if (run_model == nullptr || !lengths_differ) return error;
  return errors::RunModel{kLengthMismatchNote, run_model->source};
}

// The warnings, the decoder inputs, the style and the decoder session.
Result<PreparedFrameSynthesis> prepare(const Status& status, const FrameAudioQuery& query,
                                       StyleId style_id) {
  warn_if_non_default_sampling_rate(query);
  warn_f0_length_mismatch(query);
  warn_volume_length_mismatch(query);

  PreparedFrameSynthesis prepared;
  prepared.pcm = {query.volume_scale.get(), query.output_sampling_rate.get(), query.output_stereo};
  SfDecodeInputs inputs = frame_audio_query_to_sf_decode_inputs(query);
  const std::size_t frames = inputs.frame_phonemes.size();
  prepared.lengths_differ = inputs.f0.size() != frames || inputs.volume.size() != frames;
  if (inputs.frame_phonemes.empty() && inputs.f0.empty() && inputs.volume.empty()) {
    QL_TRY(status.ids_for<FrameDecodeDomain>(style_id));
    return prepared;
  }

  QL_TRY_ASSIGN(ServingSession serving,
                status.session_for<FrameDecodeDomain>(style_id, FrameDecodeOperation::SfDecode));
  auto named =
      make_sf_decode_inputs({add_batch_axis(ArrayI64::vector(std::move(inputs.frame_phonemes))),
                             add_batch_axis(ArrayF32::vector(std::move(inputs.f0))),
                             add_batch_axis(ArrayF32::vector(std::move(inputs.volume))),
                             make_speaker_id(serving.inner_voice_id.value)});
  if (!named) {
    return with_length_note(run_model_error(std::move(named).error()), prepared.lengths_differ);
  }
  prepared.run = RunRequest{std::move(serving.cell), std::move(*named)};
  return prepared;
}

Result<std::vector<float>> decoded_wave(RunResult outputs, bool lengths_differ) {
  const auto fail = [&](Error error) { return with_length_note(std::move(error), lengths_differ); };
  if (!outputs) return fail(run_model_error(std::move(outputs).error()));
  CauseOr<ArrayF32> wav = convert_sf_decode_output(std::move(*outputs));
  if (!wav) return fail(run_model_error(std::move(wav).error()));
  Result<ArrayF32> squeezed = squeeze_trailing_axis(std::move(*wav));
  if (!squeezed) return fail(std::move(squeezed).error());
  return array_into_vec(std::move(*squeezed));
}

// The decoder's outputs (none for an empty query) as WAV bytes.
Result<std::vector<std::uint8_t>> finish(const PreparedFrameSynthesis& prepared,
                                         std::optional<RunResult> outputs) {
  std::vector<float> wave;
  if (outputs) {
    QL_TRY_ASSIGN(wave, decoded_wave(std::move(*outputs), prepared.lengths_differ));
  }
  return wav_from_wave(wave, prepared.pcm);
}

using WavResult = Result<std::vector<std::uint8_t>>;

}  // namespace

WavResult frame_synthesis(const SynthesizerShared& shared, const FrameAudioQuery& query,
                          StyleId style_id) {
  QL_TRY_ASSIGN(PreparedFrameSynthesis prepared, prepare(shared.status, query, style_id));
  std::optional<RunResult> outputs;
  if (prepared.run) outputs = run_blocking(std::move(*prepared.run));
  return finish(prepared, std::move(outputs));
}

asyncs::Task<WavResult> frame_synthesis_task(std::shared_ptr<const SynthesizerShared> shared,
                                             FrameAudioQuery query, StyleId style_id,
                                             bool cancellable) {
  using asyncs::BlockingThreadPool;
  using asyncs::Task;
  auto prepared =
      BlockingThreadPool::run([shared = std::move(shared), query = std::move(query), style_id] {
        return prepare(shared->status, query, style_id);
      });
  return std::move(prepared).then(
      [cancellable](Result<PreparedFrameSynthesis> prepared) -> Task<WavResult> {
        if (!prepared) return Task<WavResult>::ready(std::move(prepared).error());
        // Pool jobs are copyable functions: what they own is shared.
        auto rest = std::make_shared<PreparedFrameSynthesis>(std::move(*prepared));
        if (!rest->run) {
          return BlockingThreadPool::run([rest] { return finish(*rest, std::nullopt); });
        }
        RunRequest request = std::move(*rest->run);
        rest->run.reset();
        return run_async(std::move(request), cancellable).then([rest](RunResult outputs) {
          auto decoded = std::make_shared<RunResult>(std::move(outputs));
          return BlockingThreadPool::run(
              [rest, decoded] { return finish(*rest, std::move(*decoded)); });
        });
      });
}

}  // namespace quorlith

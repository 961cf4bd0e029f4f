#include "synthesizer/synthesis.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/talk/validated_audio_query.h"
#include "engine/wav.h"
#include "synthesizer/stream/synthesis_by_streaming.h"

namespace quorlith {
namespace {

Error run_model_error(Cause source) {
  return Error(errors::RunModel{nullptr, std::move(source)});
}

Error cancelled_error() {
  return run_model_error(make_cause("the synthesis was cancelled"));
}

PcmOptions pcm_options_of(const ValidatedAudioQuery& query) {
  return {query.volume_scale.get(), query.output_sampling_rate.get(), query.output_stereo};
}

// The runtime's asynchronous run, driven from this thread; a cancel stops it.
RunResult run_cancellable(RunRequest request, const asyncs::CancelToken& cancel) {
  struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
  };
  auto signal = std::make_shared<Signal>();
  asyncs::Task<RunResult> task = run_async(std::move(request), true);
  for (;;) {
    {
      std::lock_guard lock(signal->mutex);
      signal->woken = false;
    }
    std::optional<RunResult> result = task.poll([signal] {
      std::lock_guard lock(signal->mutex);
      signal->woken = true;
      signal->cv.notify_all();
    });
    if (result) return std::move(*result);
    std::unique_lock lock(signal->mutex);
    while (!signal->woken) {
      if (cancel.cancelled()) return make_cause("the synthesis was cancelled");
      signal->cv.wait_for(lock, std::chrono::milliseconds(10));
    }
  }
}

}  // namespace

Result<std::vector<float>> decode(const SynthesizerShared& synth, DecoderFeature feature,
                                  StyleId style_id, bool cancellable,
                                  const asyncs::CancelToken& cancel) {
  QL_TRY_ASSIGN(ServingSession serving,
                synth.status.session_for<TalkDomain>(style_id, TalkOperation::Decode));
  const std::size_t n = feature.frame_count();
  const ArrayF32 phoneme =
      reshape_to_2d(ArrayF32::vector(std::move(feature.phoneme)), n, kPhonemeClassCount);
  PaddedDecoderFeature padded =
      pad_decoder_feature(ArrayF32::vector(std::move(feature.f0)), phoneme);
  const std::size_t rows = padded.f0.size();
  auto inputs =
      make_decode_inputs({std::move(padded.f0).reshaped({rows, 1}), std::move(padded.phoneme),
                          make_speaker_id(serving.inner_voice_id.value)});
  if (!inputs) return run_model_error(std::move(inputs).error());
  if (cancel.cancelled()) return cancelled_error();
  RunRequest request{std::move(serving.cell), std::move(*inputs)};
  RunResult outputs =
      cancellable ? run_cancellable(std::move(request), cancel) : run_blocking(std::move(request));
  if (!outputs) return run_model_error(std::move(outputs).error());
  auto wave = convert_decode_output(std::move(*outputs));
  if (!wave) return run_model_error(std::move(wave).error());
  const std::vector<float>& samples = wave->data();
  if (samples.size() < 2 * kDecoderPaddingSamples) {
    return run_model_error(make_cause(
        "the decoder returned " + std::to_string(samples.size()) + " samples, fewer than the " +
        std::to_string(2 * kDecoderPaddingSamples) + " of its margins"));
  }
  return std::vector<float>(samples.begin() + kDecoderPaddingSamples,
                            samples.end() - kDecoderPaddingSamples);
}

Result<std::vector<std::uint8_t>> synthesis(const SynthesizerShared& synth, const AudioQuery& query,
                                            StyleId style_id, const SynthesisOptions& options,
                                            const asyncs::CancelToken& cancel) {
  if (!synth.status.has_talk_domain(style_id)) {
    return synthesis_by_streaming(synth, query, style_id, options);
  }
  QL_TRY_ASSIGN(const ValidatedAudioQuery validated, validate_audio_query(query));
  DecoderFeature feature =
      query_to_decoder_feature(validated, options.enable_interrogative_upspeak);
  const PcmOptions pcm = pcm_options_of(validated);
  // The header must hold the size of the wave the features make, before any run.
  const auto samples = static_cast<std::uint64_t>(feature.frame_count()) * kSamplesPerFrame;
  const std::optional<std::uint64_t> pcm_bytes = pcm_byte_length(samples, pcm);
  QL_TRY(check_wav_fields(pcm_bytes.value_or(UINT64_MAX), pcm.output_sampling_rate,
                          pcm.output_stereo));
  QL_TRY_ASSIGN(const std::vector<float> wave,
                decode(synth, std::move(feature), style_id, options.cancellable, cancel));
  return wav_from_wave(wave, pcm);
}

}  // namespace quorlith

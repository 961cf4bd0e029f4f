// Text to speech in one call against what it cannot avoid: the text analysis and
// the three runtime Runs (duration, intonation, decoder) on the inputs the call
// gives them, for a short and a long sentence, on the demo voice or the voice given
// (its talk style 0).
//
// Each iteration times, in alternating order, `tts` (blocking flavour), the text
// analysis alone, and bare Runs of the three sessions with inputs built in advance.
// Counters: tts_us, analysis_us, runs_us, ratio = tts / (analysis + runs), audio_s
// (the length of the speech) and rtf = tts time / audio_s (the real-time factor).
//
//   build/bench/bench_tts [--voice=build/fixtures/demo.qlm] [--threads=1]

#include "synthesizer/tts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/adjust/decoder_padding.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "core/voice_model_file.h"
#include "engine/talk/mora_phonemes.h"
#include "engine/talk/text_analysis.h"
#include "engine/talk/validated_audio_query.h"
#include "support/paths.h"
#include "synthesizer/query_creation.h"
#include "synthesizer/synthesizer.h"
#include "synthesizer/talk/decoder_feature.h"
#include "synthesizer/talk/phoneme_prediction.h"

namespace quorlith {
namespace {

using Clock = std::chrono::steady_clock;

constexpr StyleId kStyle{0};

const Synthesizer& demo_synthesizer() {
  static const Synthesizer* synth = [] {
    auto rt = load_runtime_once(testing::onnxruntime_path());
    if (!rt) throw std::runtime_error(rt.error().message());
    auto analyzer = OpenJtalk::create(testing::dict_dir());
    if (!analyzer) throw std::runtime_error(analyzer.error().message());
    auto created = Synthesizer::create(**rt, *std::move(analyzer),
                                       {AccelerationMode::Cpu, bench::options().threads});
    if (!created) throw std::runtime_error(created.error().message());
    auto file = VoiceModelFile::open(bench::options().voice);
    if (!file) throw std::runtime_error(file.error().message());
    auto loaded = created->load_voice_model(**file, OnExistingVoiceModelId::Error);
    if (!loaded) throw std::runtime_error(loaded.error().message());
    return new Synthesizer(std::move(*created));
  }();
  return *synth;
}

// The first `count` sentences of the corpus as one text.
std::string corpus_text(std::size_t count) {
  std::ifstream in(testing::source_dir() + "/bench/data/sentences.txt");
  std::string text;
  for (std::string line; count > 0 && std::getline(in, line);) {
    if (line.empty()) continue;
    text += line;
    --count;
  }
  return text;
}

struct PreparedRun {
  SharedSessionCell cell;
  NamedInputs inputs;
};

PreparedRun prepared(const Synthesizer& synth, TalkOperation operation, CauseOr<NamedInputs> in) {
  auto serving = synth.status().session_for<TalkDomain>(kStyle, operation);
  if (!serving || !in) throw std::runtime_error("cannot prepare a run");
  return {serving->cell, std::move(*in)};
}

// The three runs of tts(text), with the inputs the call builds for them.
std::vector<PreparedRun> runs_of(const Synthesizer& synth, const std::string& text) {
  auto phrases = create_accent_phrases(synth, text, kStyle);
  if (!phrases) throw std::runtime_error(phrases.error().message());
  auto query = create_audio_query(synth, text, kStyle);
  if (!query) throw std::runtime_error(query.error().message());
  const std::uint32_t inner = synth.status().ids_for<TalkDomain>(kStyle)->inner_voice_id.value;

  std::vector<PreparedRun> runs;
  const FlattenedAccentPhrases flat = flatten_accent_phrases(*phrases);
  runs.push_back(prepared(
      synth, TalkOperation::PredictDuration,
      make_predict_duration_inputs({ArrayI64::vector(flat.phoneme_ids), make_speaker_id(inner)})));
  IntonationInputs in = intonation_inputs_of(*phrases);
  const auto m = static_cast<std::int64_t>(in.vowel_phoneme_list.size());
  runs.push_back(prepared(
      synth, TalkOperation::PredictIntonation,
      make_predict_intonation_inputs(
          {make_length_scalar(m), ArrayI64::vector(std::move(in.vowel_phoneme_list)),
           ArrayI64::vector(std::move(in.consonant_phoneme_list)),
           ArrayI64::vector(std::move(in.start_accent_list)),
           ArrayI64::vector(std::move(in.end_accent_list)),
           ArrayI64::vector(std::move(in.start_accent_phrase_list)),
           ArrayI64::vector(std::move(in.end_accent_phrase_list)), make_speaker_id(inner)})));
  auto validated = validate_audio_query(*query);
  if (!validated) throw std::runtime_error(validated.error().message());
  DecoderFeature feature = query_to_decoder_feature(*validated, true);
  const std::size_t n = feature.frame_count();
  PaddedDecoderFeature padded = pad_decoder_feature(
      ArrayF32::vector(std::move(feature.f0)),
      reshape_to_2d(ArrayF32::vector(std::move(feature.phoneme)), n, kPhonemeClassCount));
  const std::size_t rows = padded.f0.size();
  runs.push_back(prepared(synth, TalkOperation::Decode,
                          make_decode_inputs({std::move(padded.f0).reshaped({rows, 1}),
                                              std::move(padded.phoneme), make_speaker_id(inner)})));
  return runs;
}

void BM_Tts(benchmark::State& state, std::string text) {
  const Synthesizer& synth = demo_synthesizer();
  const std::vector<PreparedRun> runs = runs_of(synth, text);
  double tts_seconds = 0, analysis_seconds = 0, run_seconds = 0;
  std::size_t wav_bytes = 0;
  const auto timed = [](double& total, auto&& work) {
    const auto start = Clock::now();
    work();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto whole = [&] {
    timed(tts_seconds, [&] {
      auto wav = tts(synth, text, kStyle, {});
      if (!wav) return state.SkipWithError("tts failed");
      wav_bytes = wav->size();
      benchmark::DoNotOptimize(wav);
    });
  };
  const auto parts = [&] {
    timed(analysis_seconds, [&] {
      auto phrases = text_to_accent_phrases(synth.text_analyzer(), text);
      if (!phrases) state.SkipWithError("analysis failed");
      benchmark::DoNotOptimize(phrases);
    });
    for (const PreparedRun& run : runs) {
      timed(run_seconds, [&] {
        auto outputs = run_session(run.cell->session(), run.inputs, run.cell->output_names());
        if (!outputs) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(outputs);
      });
    }
  };
  bool whole_first = true;
  for (auto _ : state) {
    // Alternate the order so that neither side always runs on warm caches.
    if (whole_first) {
      whole();
      parts();
    } else {
      parts();
      whole();
    }
    whole_first = !whole_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["tts_us"] = tts_seconds / n * 1e6;
  state.counters["analysis_us"] = analysis_seconds / n * 1e6;
  state.counters["runs_us"] = run_seconds / n * 1e6;
  state.counters["ratio"] = tts_seconds / (analysis_seconds + run_seconds);
  if (wav_bytes <= 44) return;
  // 16-bit mono at the default 24000 Hz after the 44-byte header.
  const double audio_seconds = static_cast<double>(wav_bytes - 44) / (2 * 24000.0);
  state.counters["audio_s"] = audio_seconds;
  state.counters["rtf"] = tts_seconds / n / audio_seconds;
}

BENCHMARK_CAPTURE(BM_Tts, short, std::string("こんにちは"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tts, long, corpus_text(6))->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
  return quorlith::bench::run_voice_benchmarks(argc, argv);
}

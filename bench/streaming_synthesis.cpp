// The streaming road on the streaming style (1) of the demo voice or the voice
// given, for a query of about 10 seconds:
//   BM_FirstSegment     time to the first segment of a stream (feature, header and
//                       the first render) against the whole synthesis of the query;
//                       `ratio` = first / whole, `rtf` = whole / audio_s.
//   BM_SegmentsVsWhole  the renders of all segments of a stream added up, against one
//                       render of the whole feature; `ratio` = segments / whole, next
//                       to `bound` = (k + 28) / k, what a renderer that computes all
//                       28 context rows of each k-frame segment costs at most.
// The argument is the segment length k in frames (28: the default 0.3 s).
//
//   build/bench/bench_streaming_synthesis [--voice=build/fixtures/demo.qlm] [--threads=1]

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "bench_support.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/voice_model_file.h"
#include "support/paths.h"
#include "synthesizer/load_into_synthesizer.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/stream/stream_frames.h"
#include "synthesizer/stream/synthesis_stream.h"
#include "synthesizer/synthesis.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {
namespace {

using Clock = std::chrono::steady_clock;

constexpr StyleId kStreamingStyle{1};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::shared_ptr<SynthesizerShared>& demo_synthesizer() {
  static const auto shared = [] {
    auto rt = load_runtime_once(testing::onnxruntime_path());
    if (!rt) throw std::runtime_error(rt.error().message());
    auto made = std::make_shared<SynthesizerShared>(
        **rt, make_session_options(bench::options().threads, DeviceSpec::cpu()), false);
    auto file = VoiceModelFile::open(bench::options().voice);
    if (!file) throw std::runtime_error(file.error().message());
    auto loaded = load_voice_model_body(made, **file, OnExistingVoiceModelId::Error);
    if (!loaded) throw std::runtime_error(loaded.error().message());
    return made;
  }();
  return shared;
}

Mora mora(MoraTail vowel, float length, float pitch, std::optional<Consonant> consonant) {
  Mora m;
  m.text = "ア";
  m.vowel = vowel;
  m.vowel_length = *PositiveFinite::make(length);
  m.pitch = pitch;
  if (consonant) {
    m.consonant = consonant;
    m.consonant_length = *PositiveFinite::make(0.05f);
  }
  return m;
}

// Phrases of five moras with a pause after each: about 10 seconds in all.
AudioQuery ten_seconds() {
  const char* vowels[] = {"a", "i", "u", "e", "o"};
  const char* consonants[] = {"k", "s", "t", "n", "m"};
  AudioQuery query;
  for (int p = 0; p < 14; ++p) {
    AccentPhrase phrase;
    for (int m = 0; m < 5; ++m) {
      phrase.moras.push_back(mora(
          *parse_non_consonant(vowels[(p + m) % 5]), 0.07f,
          5.4f + 0.07f * static_cast<float>(m % 3),
          m % 2 == 0 ? std::optional(*parse_consonant(consonants[(p + m) % 5])) : std::nullopt));
    }
    phrase.accent = 1 + static_cast<std::uint64_t>(p % 5);
    phrase.pause_mora = mora(*parse_non_consonant("pau"), 0.15f, 0.0f, std::nullopt);
    query.accent_phrases.push_back(std::move(phrase));
  }
  return query;
}

void BM_FirstSegment(benchmark::State& state) {
  const auto& shared = demo_synthesizer();
  const AudioQuery query = ten_seconds();
  const double segment_length = static_cast<double>(state.range(0)) / kStreamFrameRate;
  double first_seconds = 0, whole_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto stream = create_synthesis_stream<asyncs::SingleTasked>(shared, query, kStreamingStyle, 0.0,
                                                                segment_length, true);
    if (!stream) return state.SkipWithError(stream.error().message().c_str());
    auto header = stream->next();
    auto first = stream->next();
    if (!header || !first || !first->has_value()) return state.SkipWithError("first segment");
    benchmark::DoNotOptimize((*first)->data());
    first_seconds += seconds_since(start);

    start = Clock::now();
    auto wav = synthesis(*shared, query, kStreamingStyle, {});
    if (!wav) return state.SkipWithError(wav.error().message().c_str());
    benchmark::DoNotOptimize(wav->data());
    whole_seconds += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  const double audio_seconds =
      static_cast<double>(query_frame_length(query, true)) / kStreamFrameRate;
  state.counters["audio_s"] = audio_seconds;
  state.counters["first_ms"] = first_seconds / n * 1e3;
  state.counters["whole_ms"] = whole_seconds / n * 1e3;
  state.counters["ratio"] = first_seconds / whole_seconds;
  state.counters["rtf"] = whole_seconds / n / audio_seconds;
}
BENCHMARK(BM_FirstSegment)->Arg(28)->Arg(94)->Unit(benchmark::kMillisecond);

void BM_SegmentsVsWhole(benchmark::State& state) {
  const auto& shared = demo_synthesizer();
  auto made = precompute_render(*shared, ten_seconds(), kStreamingStyle, true);
  if (!made) return state.SkipWithError(made.error().message().c_str());
  const AudioFeature feature = std::move(*made);
  const auto segment = static_cast<std::uint64_t>(state.range(0));
  double segments_seconds = 0, whole_seconds = 0;
  std::uint64_t segment_rows = 0;
  for (auto _ : state) {
    segment_rows = 0;
    auto start = Clock::now();
    StreamCursor cursor(0, segment, feature.frame_length());
    while (auto range = cursor.next_range()) {
      segment_rows += range->size() + 2 * AudioFeature::kMarginRows;
      auto pcm = render(*shared, feature, *range);
      if (!pcm) return state.SkipWithError(pcm.error().message().c_str());
      benchmark::DoNotOptimize(pcm->data());
      cursor.advance();
    }
    segments_seconds += seconds_since(start);

    start = Clock::now();
    auto pcm = render(*shared, feature, whole_range(feature));
    if (!pcm) return state.SkipWithError(pcm.error().message().c_str());
    benchmark::DoNotOptimize(pcm->data());
    whole_seconds += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["segments_ms"] = segments_seconds / n * 1e3;
  state.counters["whole_ms"] = whole_seconds / n * 1e3;
  state.counters["ratio"] = segments_seconds / whole_seconds;
  state.counters["bound"] =
      static_cast<double>(segment + 2 * AudioFeature::kMarginRows) / static_cast<double>(segment);
  // The same for this feature: the rows all segments render over those of one render.
  state.counters["rows_ratio"] =
      static_cast<double>(segment_rows) / static_cast<double>(feature.row_count());
}
BENCHMARK(BM_SegmentsVsWhole)->Arg(28)->Arg(94)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
  return quorlith::bench::run_voice_benchmarks(argc, argv);
}

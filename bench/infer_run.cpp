// Our run path (registry lookup, input building, locked run, output extraction
// and conversion, without the value checks that follow) against a bare runtime Run on the same
// session with the same inputs, interleaved in each iteration. The `ratio` counter is ours / bare.
//
//   build/bench/bench_infer_run

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_support.h"
#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/operation_io.h"
#include "core/infer/runtimes/ort_status.h"
#include "core/infer/session_run.h"
#include "core/status/status.h"
#include "support/paths.h"

namespace quorlith {
namespace {

using Clock = std::chrono::steady_clock;

// The one key under which status() inserts the fixture model and compare() later looks up its
// session, so both must use the same value.
const VoiceModelId kModel{Uuid({1})};

// Reads the whole model file in binary mode, so that no byte is translated, and throws when it
// cannot be opened.
ModelBytes fixture(const std::string& name) {
  std::ifstream in(testing::fixture_dir() + "/onnx/" + name + ".onnx", std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {ModelFormat::Onnx, std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                       std::istreambuf_iterator<char>())};
}

// One registry per intra-op thread count (0: the runtime's choice).
Status& status(std::uint16_t threads) {
  // Two slots that live until the process ends. The benchmark library may enter a benchmark
  // function several times while it settles the iteration count, and each entry then reuses the
  // sessions already built.
  static Status* registries[2] = {};
  // Slot 1 serves every non-zero count, which fits the 0 and 1 registered below. A count of 4
  // asked for after 1 would get the registry built for 1, so a further count needs a slot of its
  // own.
  Status*& s = registries[threads == 0 ? 0 : 1];
  // The slot is assigned when the lambda returns. A throw on the way leaves it null, and the next
  // call builds again.
  if (s == nullptr)
    s = [threads] {
      auto rt = load_runtime_once(testing::onnxruntime_path());
      if (!rt) throw std::runtime_error(rt.error().message());
      auto* created = new Status(**rt, make_session_options(threads, DeviceSpec::cpu()));
      VoiceModelBytes bytes;
      bytes.talk = DomainModelBytes<TalkDomain>{
          {fixture("predict_duration"), fixture("predict_intonation"), fixture("decode")},
          std::make_shared<const StyleIdToInnerVoiceId>()};
      // Style 1 is the id that both benchmarks pass to session_for, so the two must change
      // together.
      CharacterMeta speaker{"a", {StyleMeta{StyleId{1}, "s", StyleType::Talk, {}}}, {"0"}, "a", {}};
      auto inserted = created->insert_loaded_model(
          std::make_shared<const LoadedModelHeader>(LoadedModelHeader{kModel, "bench", {speaker}}),
          bytes, OnExistingVoiceModelId::Error);
      if (!inserted) throw std::runtime_error(inserted.error().message());
      return created;
    }();
  return *s;
}

// Times the bare Run with inputs built once, then our path, per iteration.
template <class Ours>
void compare(benchmark::State& state, Status& registry, TalkOperation operation,
             const NamedInputs& bare_inputs, Ours ours) {
  // Looked up once, outside the timed part: the bare side pays for no lookup, while `ours` repeats
  // its own in each iteration.
  SharedSessionCell cell = registry.session_cell_of<TalkDomain>(kModel, operation);
  double bare_seconds = 0, our_seconds = 0;
  const auto bare = [&] {
    const auto start = Clock::now();
    auto outputs = run_session(cell->session(), bare_inputs, cell->output_names());
    // The clock stops while the outputs are still alive, so their release is not charged to the
    // bare side. What `ours` creates and drops falls inside its own time.
    const auto end = Clock::now();
    if (!outputs) state.SkipWithError("bare run failed");
    benchmark::DoNotOptimize(outputs);
    bare_seconds += std::chrono::duration<double>(end - start).count();
  };
  const auto mine = [&] {
    const auto start = Clock::now();
    ours();
    our_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  bool bare_first = true;
  for (auto _ : state) {
    // Alternate the order so that neither side always runs on a warm pool.
    if (bare_first) {
      bare();
      mine();
    } else {
      mine();
      bare();
    }
    // Iterations run bare, mine, then mine, bare, and so on. Over an even number of them each side
    // goes first equally often.
    bare_first = !bare_first;
  }
  const double n = static_cast<double>(state.iterations());
  // The library's own time column covers both sides together, so the separate costs show only in
  // these counters. For example, 0.5 s summed over 1000 iterations gives 500 us.
  state.counters["bare_us"] = bare_seconds / n * 1e6;
  state.counters["ours_us"] = our_seconds / n * 1e6;
  // Both sums cover the same iterations, so n cancels out.
  state.counters["ratio"] = our_seconds / bare_seconds;
}

void BM_Decode(benchmark::State& state) {
  Status& registry = status(static_cast<std::uint16_t>(state.range(1)));
  const std::size_t frames = static_cast<std::size_t>(state.range(0));
  std::vector<float> phoneme(frames * 45, 0.0f);
  // One-hot rows of 45 columns, stored row after row: frame 46 sets element 46 * 45 + 1 = 2071.
  for (std::size_t i = 0; i < frames; ++i) phoneme[i * 45 + i % 45] = 1.0f;
  // Padding happens once, before any timing, so neither side is charged for it and both get the
  // same padded rows.
  const auto padded = pad_decoder_feature(ArrayF32::vector(std::vector<float>(frames, 200.0f)),
                                          ArrayF32({frames, 45}, std::move(phoneme)));
  auto bare = make_decode_inputs(
      {add_batch_axis(ArrayF32(padded.f0)), ArrayF32(padded.phoneme), make_speaker_id(0)});
  if (!bare) return state.SkipWithError("inputs");
  compare(state, registry, TalkOperation::Decode, *bare, [&] {
    auto serving = registry.session_for<TalkDomain>(StyleId{1}, TalkOperation::Decode);
    // Built from copies, as the padded arrays must serve every iteration. The inner voice id is
    // read here, before the next statement moves the cell out of `serving`.
    auto inputs = make_decode_inputs({add_batch_axis(ArrayF32(padded.f0)), ArrayF32(padded.phoneme),
                                      make_speaker_id(serving->inner_voice_id.value)});
    auto outputs = run_blocking({std::move(serving->cell), std::move(*inputs)});
    auto wave = convert_decode_output(std::move(*outputs));
    // Turning the result into a plain vector belongs to the timed path. The bare side stops at the
    // runtime's outputs.
    std::vector<float> samples = array_into_vec(std::move(*wave));
    benchmark::DoNotOptimize(samples.data());
  });
}
// Arguments: frames, intra-op threads (0: the runtime's choice).
BENCHMARK(BM_Decode)->ArgsProduct({{100, 500}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PredictDuration(benchmark::State& state) {
  Status& registry = status(static_cast<std::uint16_t>(state.range(1)));
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  std::vector<std::int64_t> phonemes(count);
  // Ids cycle through 0 to 44: with 50 phonemes the last one is 49 % 45 = 4.
  for (std::size_t i = 0; i < count; ++i) phonemes[i] = static_cast<std::int64_t>(i % 45);
  auto bare = make_predict_duration_inputs({ArrayI64::vector(phonemes), make_speaker_id(0)});
  if (!bare) return state.SkipWithError("inputs");
  compare(state, registry, TalkOperation::PredictDuration, *bare, [&] {
    auto serving = registry.session_for<TalkDomain>(StyleId{1}, TalkOperation::PredictDuration);
    // The phoneme list is passed as an lvalue and not moved, because the next iteration needs it
    // again.
    auto inputs = make_predict_duration_inputs(
        {ArrayI64::vector(phonemes), make_speaker_id(serving->inner_voice_id.value)});
    auto outputs = run_blocking({std::move(serving->cell), std::move(*inputs)});
    auto lengths = convert_predict_duration_output(std::move(*outputs));
    std::vector<float> values = array_into_vec(std::move(*lengths));
    benchmark::DoNotOptimize(values.data());
  });
}
// Arguments: phonemes, intra-op threads.
BENCHMARK(BM_PredictDuration)->ArgsProduct({{50, 500}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
  // Thread counts come from the registered arguments, not the command line: --threads or --voice
  // would be reported as unrecognized and end the program with 2.
  return quorlith::bench::run_benchmarks(argc, argv);
}

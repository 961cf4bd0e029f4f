// Full text analysis against MeCab's own parse of the same sentences.
//
// Each iteration analyses every sentence of bench/data/sentences.txt to accent
// phrases and, in the same iteration, lets MeCab alone parse each of them. The
// "ratio" counter is the full analysis time over MeCab's time. The same runs with
// a user dictionary in use show that path's cost.

#include "engine/talk/text_analysis.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "engine/talk/user_dict/use_user_dict.h"
#include "open_jtalk/mecab/dict_compiler.h"
#include "openjtalk/mecab_dictionary_view.h"
#include "openjtalk/mecab_library.h"
#include "support/paths.h"

namespace {

std::vector<std::string> corpus() {
  std::ifstream in(quorlith::testing::source_dir() + "/bench/data/sentences.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

struct MecabParser {
  // Loads the dictionary as the analyzer's facade does (through a view that gives
  // stock MeCab a resource file), so both parse with the same dictionary.
  explicit MecabParser(const std::string& dict_dir) {
    MecabDictionaryView_initialize(&view);
    if (MecabDictionaryView_open(&view, dict_dir.c_str()) != 1) return;
    std::string args = std::string("-d ") + view.dicdir + " -r " + view.rcfile;
    model = mecab_model_new2(args.c_str());
    if (!model) return;
    tagger = mecab_model_new_tagger(model);
    lattice = mecab_model_new_lattice(model);
  }
  ~MecabParser() {
    if (lattice) mecab_lattice_destroy(lattice);
    if (tagger) mecab_destroy(tagger);
    if (model) mecab_model_destroy(model);
    MecabDictionaryView_clear(&view);
  }
  bool loaded() const { return lattice != nullptr; }
  bool parse(const std::string& sentence) {
    mecab_lattice_set_sentence(lattice, sentence.c_str());
    bool ok = mecab_parse_lattice(tagger, lattice) != 0;
    benchmark::DoNotOptimize(mecab_lattice_get_bos_node(lattice));
    mecab_lattice_clear(lattice);
    return ok;
  }
  MecabDictionaryView view;
  mecab_model_t* model = nullptr;
  mecab_t* tagger = nullptr;
  mecab_lattice_t* lattice = nullptr;
};

// The analyzer, with a few words of the corpus in a user dictionary when
// `with_user_dict`; none when it cannot be made.
std::optional<quorlith::OpenJtalk> make_analyzer(bool with_user_dict) {
  auto analyzer = quorlith::OpenJtalk::create(quorlith::testing::dict_dir());
  if (!analyzer) return std::nullopt;
  if (with_user_dict) {
    quorlith::UserDict dict;
    const std::pair<const char*, const char*> words[] = {
        {"閣議", "カクギ"}, {"駅ビル", "エキビル"}, {"金融政策", "キンユウセイサク"}};
    for (const auto& [surface, pronunciation] : words) {
      auto word = quorlith::new_user_dict_word(surface, pronunciation, 1,
                                               quorlith::UserDictWordType::CommonNoun,
                                               *quorlith::UserDictWordPriority::of(5));
      if (!word) return std::nullopt;
      dict.add_word(std::move(word).value());
    }
    const std::string compiler =
        quorlith::testing::binary_dir() + "/src/" + quorlith::kDictCompilerProgram;
    if (!quorlith::use_user_dict(*analyzer, dict, compiler)) return std::nullopt;
  }
  return std::move(analyzer).value();
}

void BM_TextAnalysisOverMecab(benchmark::State& state, bool with_user_dict) {
  const auto sentences = corpus();
  auto analyzer = make_analyzer(with_user_dict);
  if (!analyzer || sentences.size() < 200) {
    state.SkipWithError("no dictionary or corpus");
    return;
  }
  MecabParser mecab(quorlith::testing::dict_dir());
  if (!mecab.loaded()) {
    state.SkipWithError("MeCab cannot open the dictionary");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration full{}, mecab_only{};
  std::size_t phrases = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& s : sentences) {
      auto result = quorlith::text_to_accent_phrases(*analyzer, s);
      if (!result) {
        state.SkipWithError(("analysis failed: " + s).c_str());
        return;
      }
      phrases += result->size();
    }
    auto t1 = Clock::now();
    for (const auto& s : sentences) {
      if (!mecab.parse(s)) {
        state.SkipWithError(("MeCab failed: " + s).c_str());
        return;
      }
    }
    auto t2 = Clock::now();
    full += t1 - t0;
    mecab_only += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  double full_s = std::chrono::duration<double>(full).count();
  double mecab_s = std::chrono::duration<double>(mecab_only).count();
  state.counters["sentences"] = static_cast<double>(sentences.size());
  state.counters["phrases_per_pass"] =
      static_cast<double>(phrases) / static_cast<double>(state.iterations());
  state.counters["mecab_us_per_pass"] = mecab_s * 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = mecab_s > 0 ? full_s / mecab_s : 0;
}
BENCHMARK_CAPTURE(BM_TextAnalysisOverMecab, , false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextAnalysisOverMecab, WithUserDict, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Throughput of several threads, each with its own analyzer, over the same
// sentences: items_per_second of the 8-thread run against the 1-thread run.
void BM_TextAnalysisThreads(benchmark::State& state) {
  const auto sentences = corpus();
  auto analyzer = quorlith::OpenJtalk::create(quorlith::testing::dict_dir());
  if (!analyzer || sentences.size() < 200) {
    state.SkipWithError("no dictionary or corpus");
    return;
  }
  for (auto _ : state) {
    for (const auto& s : sentences) {
      auto result = quorlith::text_to_accent_phrases(*analyzer, s);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sentences.size()));
}
BENCHMARK(BM_TextAnalysisThreads)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quorlith::bench::run_benchmarks(argc, argv);
}

// Reading large manifests: an ignored key holding n zeros, n ignored keys, and n zeros
// inside a domain, where every value is kept. Each zero and each key stands on a line
// of its own. The time per item should not grow with n.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "core/manifest.h"

namespace {

constexpr const char* kHead =
    R"({"qlm_format_version":2,"id":"3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f","metas_filename":"m",)";

template <class Item>
std::string lines_of(std::size_t count, Item item) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",\n";
    out += item(i);
  }
  return out;
}

void read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorlith::manifest_from_json(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

std::size_t count(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void BM_IgnoredArray(benchmark::State& state) {
  read(state, std::string(kHead) + R"("unknown":[)" +
                  lines_of(count(state), [](std::size_t) { return std::string("0"); }) + "]}");
}

void BM_IgnoredKeys(benchmark::State& state) {
  read(state, std::string(kHead) + lines_of(count(state), [](std::size_t i) {
                return "\"k" + std::to_string(i) + "\":0";
              }) + "}");
}

void BM_DomainArray(benchmark::State& state) {
  read(state, std::string(kHead) + R"("talk":[)" +
                  lines_of(count(state), [](std::size_t) { return std::string("0"); }) + "]}");
}

}  // namespace

BENCHMARK(BM_IgnoredArray)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IgnoredKeys)
    ->RangeMultiplier(10)
    ->Range(10'000, 100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomainArray)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return quorlith::bench::run_benchmarks(argc, argv);
}

#pragma once

// What every benchmark program shares: the load average it ran under, the voice and
// intra-op thread count chosen on its command line, and this process's own memory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "support/paths.h"

namespace quorlith::bench {

inline void print_load_average(const char* when) {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
  } else {
    std::printf("load average %s: unknown\n", when);
  }
  std::fflush(stdout);
}

// --voice=PATH (default: the demo voice of this build) and --threads=N (intra-op
// threads per session, default 1), taken out of argv before the benchmark library
// reads it.
struct Options {
  std::string voice;
  std::uint16_t threads = 1;
};

inline Options& options() {
  static Options chosen{testing::fixture_dir() + "/demo.qlm", 1};
  return chosen;
}

inline bool take_options(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--voice=")) {
      options().voice = std::string(arg.substr(8));
    } else if (arg.starts_with("--threads=")) {
      const long n = std::strtol(argv[i] + 10, nullptr, 10);
      if (n < 1 || n > 256) {
        std::fprintf(stderr, "--threads wants 1 to 256, not %s\n", argv[i] + 10);
        return false;
      }
      options().threads = static_cast<std::uint16_t>(n);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

// The main of a benchmark program: the benchmarks, with the load average before and
// after.
inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  print_load_average("before");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_load_average("after");
  return 0;
}

// The same for the benchmarks that run a voice, taking --voice and --threads first.
inline int run_voice_benchmarks(int argc, char** argv) {
  if (!take_options(argc, argv)) return 2;
  std::printf("voice %s, %u intra-op thread(s)\n", options().voice.c_str(),
              static_cast<unsigned>(options().threads));
  return run_benchmarks(argc, argv);
}

// A field of /proc/self/status in MiB ("VmHWM": the peak resident size of this
// process image, which exec starts afresh; "VmRSS": the resident size now).
inline double status_mib(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::size_t length = std::strlen(field);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > length && line.compare(0, length, field) == 0 && line[length] == ':') {
      return std::strtod(line.c_str() + length + 1, nullptr) / 1024.0;
    }
  }
  return -1;
}

}  // namespace quorlith::bench

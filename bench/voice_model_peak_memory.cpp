// Peak memory of opening a voice model file and reading its model bytes, one archive
// per run (the peak is this process's own VmHWM):
//
//   tools/make_voice_model_fixtures.py --bombs /tmp/bombs 1024
//   build/bench/bench_voice_model_peak_memory /tmp/bombs/bomb_shared_model.qlm

#include <cstdio>
#include <variant>

#include "bench_support.h"
#include "core/load_voice_model.h"
#include "core/voice_model_file.h"

namespace {

double peak_mib() {
  return quorlith::bench::status_mib("VmHWM");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
    return 2;
  }
  quorlith::bench::print_load_average("at the start");
  std::printf("start: peak %.1f MiB\n", peak_mib());
  auto file = quorlith::VoiceModelFile::open(argv[1]);
  if (!file) {
    std::printf("open failed: %s\n", file.error().message().c_str());
    for (const std::string& cause : quorlith::cause_messages(file.error())) {
      std::printf("  cause: %s\n", cause.c_str());
    }
    std::printf("peak %.1f MiB\n", peak_mib());
    return 0;
  }
  std::printf("opened: peak %.1f MiB\n", peak_mib());
  auto blobs = quorlith::load_model_blobs(**file);
  std::size_t total = 0;
  if (blobs) {
    blobs->for_each([&](auto, const auto& slot) {
      if (!slot) return;
      for (const auto& model : slot->models) total += model.bytes.size();
    });
    std::printf("read: %zu bytes over all operations\n", total);
  } else {
    std::printf("read failed\n");
  }
  std::printf("peak %.1f MiB\n", peak_mib());
  return 0;
}

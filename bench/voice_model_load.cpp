// Loading a voice model against the work it needs, on the archives that
// tools/make_load_bench_model.py writes (about 100 MB each, stored and deflated):
//
//   tools/make_load_bench_model.py /tmp/load
//   build/bench/bench_voice_model_load /tmp/load/load_stored.qlm /tmp/load/load_deflated.qlm
//
// Rounds alternate between
//   ours: VoiceModelFile::open + load_model_blobs + building the sessions of every
//         domain, and
//   bare: each model entry read with one pread into a buffer of its size and its CRC
//         computed (stored), or inflated by zlib in one call (deflated), + building the
//         same sessions from those buffers.
// The medians and `ratio` = ours / bare are printed, for the reading alone and with
// the sessions. Then each way runs three more times, each in a fresh process (this
// program again, started with `--peak WAY ARCHIVE`), which reports the rise of its
// own peak resident size (VmHWM, reset to the resident size before the load) after
// the reading and after the sessions are built; the medians are printed.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_builder.h"
#include "core/load_voice_model.h"
#include "core/voice_model_file.h"
#include "core/zip/entry_bytes.h"
#include "core/zip/file_source.h"
#include "core/zip/zip_reader.h"
#include "support/paths.h"

namespace quorlith {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;
constexpr int kPeakRounds = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The models of every domain the file provides, in domain and operation order.
std::vector<ModelBytes> all_models(const VoiceModelBytes& blobs) {
  std::vector<ModelBytes> models;
  blobs.for_each([&](auto, const auto& slot) {
    if (slot) models.insert(models.end(), slot->models.begin(), slot->models.end());
  });
  return models;
}

void build_sessions(const std::vector<ModelBytes>& models) {
  for (const ModelBytes& model : models) {
    CauseOr<BuiltSession> built = build_session(model, 1, DeviceSpec::cpu());
    if (!built) throw std::runtime_error("session: " + built.error()->message());
  }
}

// Where each model entry's data lies, found once with our own directory reader.
struct EntryPlace {
  std::uint64_t data_offset = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  bool deflated = false;
  std::uint32_t crc = 0;
};

std::vector<EntryPlace> model_places(const std::string& path) {
  CauseOr<std::unique_ptr<zip::FileSource>> file = zip::FileSource::open(path);
  if (!file) throw std::runtime_error("open " + path);
  CauseOr<std::unique_ptr<zip::ZipReader>> reader = zip::open_zip_reader(**file);
  if (!reader) throw std::runtime_error("directory of " + path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<EntryPlace> places;
  for (const zip::EntryRecord& record : (*reader)->entries()) {
    if (!record.name_bytes.ends_with(".onnx")) continue;
    unsigned char header[30];
    if (::pread(fd, header, sizeof header, static_cast<off_t>(record.local_header_offset)) != 30)
      throw std::runtime_error("local header");
    const std::uint64_t skip =
        30u + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
    places.push_back({record.local_header_offset + skip, record.compressed_size,
                      record.uncompressed_size, record.compression == zip::Compression::Deflate,
                      record.crc32});
  }
  ::close(fd);
  return places;
}

struct Times {
  double read = 0;
  double total = 0;
};

Times ours(const std::string& path) {
  const auto start = Clock::now();
  auto file = VoiceModelFile::open(path);
  if (!file) throw std::runtime_error("open: " + file.error().message());
  Result<VoiceModelBytes> blobs = load_model_blobs(**file);
  if (!blobs) throw std::runtime_error("load: " + blobs.error().message());
  Times t;
  t.read = seconds_since(start);
  build_sessions(all_models(*blobs));
  t.total = seconds_since(start);
  return t;
}

// Each model entry read with one pread, checked or inflated in one call.
std::vector<ModelBytes> bare_read(const std::string& path, const std::vector<EntryPlace>& places) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<ModelBytes> models;
  for (const EntryPlace& place : places) {
    zip::EntryBytes data(place.compressed);
    if (::pread(fd, data.data(), data.size(), static_cast<off_t>(place.data_offset)) !=
        static_cast<ssize_t>(data.size()))
      throw std::runtime_error("pread");
    if (!place.deflated) {
      if (crc32_z(crc32(0, nullptr, 0), data.data(), data.size()) != place.crc)
        throw std::runtime_error("crc");
      models.push_back({ModelFormat::Onnx, std::move(data)});
      continue;
    }
    zip::EntryBytes out(place.uncompressed);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("inflate");
    models.push_back({ModelFormat::Onnx, std::move(out)});
  }
  ::close(fd);
  return models;
}

Times bare(const std::string& path, const std::vector<EntryPlace>& places) {
  const auto start = Clock::now();
  std::vector<ModelBytes> models = bare_read(path, places);
  Times t;
  t.read = seconds_since(start);
  build_sessions(models);
  t.total = seconds_since(start);
  return t;
}

struct Peaks {
  double read = 0;
  double total = 0;
};

// In the fresh process: the peak resident size above the start, after each step.
// Writing 5 to clear_refs sets VmHWM to the present VmRSS; where that is refused the
// peak of the start-up stands in.
Peaks load_peaks(const char* way, const std::string& path) {
  const std::vector<EntryPlace> places = model_places(path);
  bool reset = false;
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    const bool written = std::fputs("5", clear) >= 0;
    reset = std::fclose(clear) == 0 && written;
  }
  const double start = reset ? bench::status_mib("VmRSS") : bench::status_mib("VmHWM");
  Peaks peaks;
  if (std::strcmp(way, "ours") == 0) {
    auto file = VoiceModelFile::open(path);
    if (!file) throw std::runtime_error("open: " + file.error().message());
    Result<VoiceModelBytes> blobs = load_model_blobs(**file);
    if (!blobs) throw std::runtime_error("load: " + blobs.error().message());
    peaks.read = bench::status_mib("VmHWM") - start;
    build_sessions(all_models(*blobs));
  } else {
    std::vector<ModelBytes> models = bare_read(path, places);
    peaks.read = bench::status_mib("VmHWM") - start;
    build_sessions(models);
  }
  peaks.total = bench::status_mib("VmHWM") - start;
  return peaks;
}

Peaks fresh_process_peaks(const char* way, const std::string& path) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const char* args[] = {"/proc/self/exe", "--peak", way, path.c_str(), nullptr};
    ::execv(args[0], const_cast<char* const*>(args));
    _exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("child failed");
  Peaks peaks;
  if (std::sscanf(text.c_str(), "%lf %lf", &peaks.read, &peaks.total) != 2)
    throw std::runtime_error("child said: " + text);
  return peaks;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
  using namespace quorlith;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE...\n", argv[0]);
    return 2;
  }
  if (!load_runtime_once(testing::onnxruntime_path())) {
    std::fprintf(stderr, "cannot load the runtime\n");
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    const Peaks peaks = load_peaks(argv[2], argv[3]);
    std::printf("%.1f %.1f\n", peaks.read, peaks.total);
    return 0;
  }
  bench::print_load_average("before");
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    const std::vector<EntryPlace> places = model_places(path);
    ours(path);  // the file in the page cache, the runtime warmed up
    bare(path, places);
    std::vector<double> our_read, our_total, bare_read, bare_total;
    for (int round = 0; round < kRounds; ++round) {
      const Times o = ours(path);
      const Times b = bare(path, places);
      our_read.push_back(o.read);
      our_total.push_back(o.total);
      bare_read.push_back(b.read);
      bare_total.push_back(b.total);
    }
    std::printf(
        "%s\n  read:             ours %7.1f ms  bare %7.1f ms  ratio %.2f\n"
        "  read + sessions:  ours %7.1f ms  bare %7.1f ms  ratio %.2f\n",
        path.c_str(), median(our_read) * 1e3, median(bare_read) * 1e3,
        median(our_read) / median(bare_read), median(our_total) * 1e3, median(bare_total) * 1e3,
        median(our_total) / median(bare_total));
    std::vector<double> our_read_peak, our_total_peak, bare_read_peak, bare_total_peak;
    for (int round = 0; round < kPeakRounds; ++round) {
      const Peaks o = fresh_process_peaks("ours", path);
      const Peaks b = fresh_process_peaks("bare", path);
      our_read_peak.push_back(o.read);
      our_total_peak.push_back(o.total);
      bare_read_peak.push_back(b.read);
      bare_total_peak.push_back(b.total);
    }
    const Peaks our_peak{median(our_read_peak), median(our_total_peak)};
    const Peaks bare_peak{median(bare_read_peak), median(bare_total_peak)};
    double model_mib = 0;
    for (const EntryPlace& place : places) model_mib += static_cast<double>(place.uncompressed);
    model_mib /= 1024.0 * 1024.0;
    std::printf(
        "  peak RSS rise, read:             ours %7.1f MiB bare %7.1f MiB ratio %.2f"
        " (models %.1f MiB)\n"
        "  peak RSS rise, read + sessions:  ours %7.1f MiB bare %7.1f MiB ratio %.2f\n",
        our_peak.read, bare_peak.read, our_peak.read / bare_peak.read, model_mib, our_peak.total,
        bare_peak.total, our_peak.total / bare_peak.total);
  }
  bench::print_load_average("after");
  return 0;
}

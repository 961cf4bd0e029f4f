/*
 * Opens the ONNX Runtime library, checks its version, copies its function table and creates its
 * environment, then publishes the result through one atomic pointer. load_runtime_once drives this
 * and admits one loading thread at a time. The accessors only read the pointer and take no lock.
 * Before a successful load, loaded_runtime answers null, while ort_api and ort_env end in an
 * internal error.
 */
#include "core/infer/runtimes/onnxruntime.h"

#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "asyncs/core_mutex.h"
#include "base/debug_text.h"
#include "base/log.h"
#include "core/infer/infer_error.h"
#include "core/infer/runtimes/ort_status.h"

namespace quorlith {
namespace {

constexpr std::string_view kLogTarget = "quorlith_core::infer::runtimes::onnxruntime";

// What a successful load publishes, all at once. Never destroyed.
struct Loaded {
  Onnxruntime runtime;
  std::array<ort::Api::Slot, ort::kApiSlotCount> table{};
  // Points into `table` of the same object, so it is set only once the object sits at its final
  // heap address. Moving or copying a Loaded would leave this view on the old table.
  ort::Api api;
  OrtEnv* env = nullptr;
};

// `mutex` guards `loading`. `loaded` is stored with the mutex held but may be read without it,
// hence the atomic.
struct Cell {
  CoreMutex mutex;
  std::condition_variable_any changed;
  bool loading = false;
  std::atomic<Loaded*> loaded{nullptr};
};

Cell& cell() {
  static Cell* c = new Cell();  // lives as long as the process
  return *c;
}

bool aligned_non_null(const void* p) {
  return p != nullptr && reinterpret_cast<std::uintptr_t>(p) % 8 == 0;
}

bool valid_utf8(std::string_view text) {
  return utf8_lossy(text) == text;
}

// Accepts decimal digits with at most one leading '+', which from_chars itself would refuse. "17"
// and "+17" give 17; "", "+", "-1", "17a" and a value beyond 64 bits give nullopt.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return std::nullopt;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// Fails for a runtime older than 1.17 or of another major version; warns for one
// newer than the newest minor version known to work.
CauseOr<void> check_version(const DynamicLibrary& lib, const char* version_ptr) {
  if (version_ptr == nullptr) return make_cause("could not parse the version string");
  const std::string_view version(version_ptr);
  if (!valid_utf8(version)) return make_cause("could not parse the version string");
  const std::size_t first_dot = version.find('.');
  const auto major = parse_unsigned(version.substr(0, first_dot));
  if (!major) return make_cause("could not parse the version string");
  if (*major != kOrtRequiredMajor) return make_cause("invalid major version");
  std::uint64_t minor = 0;
  if (first_dot != std::string_view::npos) {
    const std::string_view rest = version.substr(first_dot + 1);
    // "1.23.2" gives major 1 and minor 23. A missing or unreadable minor, as in "1" or "1.x",
    // counts as 0 and is therefore rejected below as too old.
    minor = parse_unsigned(rest.substr(0, rest.find('.'))).value_or(0);
  }
  const auto library_text = [&] {
    return "`" + lib.description() + "`はバージョン" + std::string(version) + "のONNX Runtimeです";
  };
  if (minor < kOrtMinimumMinor) {
    return make_cause(library_text() + "。ONNX Runtimeはバージョン1.17以降でなくてはなりません");
  }
  if (minor > kOrtHighestSupportedMinor) {
    log::warn(kLogTarget,
              library_text() +
                  "。サポートされているONNX "
                  "Runtimeのバージョンは1.29までなので、互換性の問題があるかもしれません");
  }
  return {};
}

// Every step of a load; nothing is published here. On failure the library is
// closed when `lib` goes out of scope.
CauseOr<std::unique_ptr<Loaded>> load_onnxruntime(const std::string& filename) {
  QL_TRY_ASSIGN(DynamicLibrary lib, DynamicLibrary::open(filename));
  auto symbol = lib.symbol("OrtGetApiBase");
  if (!symbol) return make_cause("`OrtGetApiBase` not found", std::move(symbol).error());
  using GetApiBase = const ort::ApiBase* (*)();
  const auto get_api_base = reinterpret_cast<GetApiBase>(*symbol);  // NOLINT
  const ort::ApiBase* base = get_api_base();
  if (!aligned_non_null(base)) return make_cause("`OrtGetApiBase` returned an invalid pointer");
  QL_TRY(check_version(lib, base->GetVersionString()));

  // GetApi answers null when the library does not offer this API version, which the next check
  // turns into an error.
  const void* table = base->GetApi(ort::kApiVersion);
  if (!aligned_non_null(table)) return make_cause("`GetApi` returned an invalid pointer");

  auto loaded = std::make_unique<Loaded>(Loaded{Onnxruntime(std::move(lib)), {}, {}, nullptr});
  // Reads kApiSlotCount slots from the library's table, so that count must not exceed what the
  // requested API version provides.
  std::memcpy(loaded->table.data(), table, sizeof(ort::Api::Slot) * ort::kApiSlotCount);
  loaded->api = ort::Api(loaded->table.data());

  OrtEnv* env = nullptr;
  // The two-argument ort_check is needed here: the one-argument form asks ort_api(), which faults
  // because nothing is published yet.
  QL_TRY(
      ort_check(loaded->api, loaded->api.CreateEnv(ort::kLogWarning, kOrtEnvironmentName, &env)));
  loaded->env = env;
  return loaded;
}

// The acquire load pairs with the release store in load_runtime_once, so a reader that sees the
// pointer also sees the filled table and the environment.
const Loaded& loaded_or_fault() {
  const Loaded* loaded = cell().loaded.load(std::memory_order_acquire);
  if (loaded == nullptr) internal_error("the ONNX Runtime library is not loaded");
  return *loaded;
}

}  // namespace

std::string_view recommended_library_filename() {
#ifdef _WIN32
  return "quorlith_onnxruntime.dll";
#else
  return "libquorlith_onnxruntime.so";
#endif
}

Result<const Onnxruntime*> load_runtime_once(const std::string& filename) {
  // The once guard is a core lock: the load's records are written once it is released.
  const CoreLockMark guard;
  Cell& c = cell();
  std::unique_lock lock(c.mutex);
  // A caller arriving during a load waits for its outcome. If that load failed, the caller goes on
  // to try its own file name.
  c.changed.wait(lock, [&] { return !c.loading; });
  if (Loaded* loaded = c.loaded.load(std::memory_order_acquire)) return &loaded->runtime;
  c.loading = true;
  // The load runs without the mutex; `loading` alone keeps other loaders out.
  lock.unlock();

  CauseOr<std::unique_ptr<Loaded>> result = [&]() -> CauseOr<std::unique_ptr<Loaded>> {
    try {
      return load_onnxruntime(filename);
    } catch (...) {
      // Without this reset an exception would leave `loading` set, and later callers would wait
      // forever.
      std::lock_guard relock(c.mutex);
      c.loading = false;
      c.changed.notify_all();
      throw;
    }
  }();

  lock.lock();
  c.loading = false;
  c.changed.notify_all();
  if (!result) {
    return Error(errors::InitInferenceRuntime{kOrtDisplayName, std::move(result).error()});
  }
  Loaded* loaded = std::move(result).value().release();  // never freed
  // The lock is still held, so a thread woken by the notification above cannot test `loaded`
  // before this store.
  c.loaded.store(loaded, std::memory_order_release);
  return &loaded->runtime;
}

const Onnxruntime* loaded_runtime() {
  const Loaded* loaded = cell().loaded.load(std::memory_order_acquire);
  return loaded != nullptr ? &loaded->runtime : nullptr;
}

const ort::Api& ort_api() {
  return loaded_or_fault().api;
}

OrtEnv* ort_env() {
  return loaded_or_fault().env;
}

// The answer is computed on the first call and kept, so that call must come after a successful
// load. A null build string counts as no support.
bool runtime_supports_ql_bin() {
  static const bool answer = [] {
    const char* info = ort_api().GetBuildInfoString();
    if (info == nullptr) return false;
    const std::string_view text(info);
    // A build string that is not UTF-8 cannot be trusted to be ours.
    return valid_utf8(text) && text.starts_with(kQlBinBuildInfoPrefix);
  }();
  return answer;
}

std::string debug_text(const Onnxruntime& rt) {
  return "Onnxruntime(Inner { _lib: " + rt.inner()._lib.description() + " })";
}

}  // namespace quorlith

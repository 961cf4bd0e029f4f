#pragma once

// The process-wide ONNX Runtime, loaded once by file name and never unloaded.
//
//   QL_TRY_ASSIGN(const Onnxruntime* rt, load_runtime_once(path));
//   ort_api().CreateSessionOptions(...);   // valid once a load succeeded
//
// The library handle, its function table and the environment are published
// together, only after every step of a load succeeded; a failed load leaves
// nothing behind, so a later load with another name starts afresh.

#include <string>
#include <string_view>

#include "base/result.h"
#include "core/infer/runtimes/dynamic_library.h"
#include "core/infer/runtimes/ort_api.h"

namespace quorlith {

inline constexpr std::uint32_t kOrtRequiredMajor = 1;
inline constexpr std::uint32_t kOrtMinimumMinor = 17;
inline constexpr std::uint32_t kOrtHighestSupportedMinor = 29;
inline constexpr std::string_view kOrtRecommendedLibraryName = "quorlith_onnxruntime";
inline constexpr std::string_view kOrtRecommendedVersion = "1.23.2";
inline constexpr const char* kOrtDisplayName = "ONNX Runtime";
inline constexpr const char* kOrtEnvironmentName = "quorlith_core";
inline constexpr std::string_view kQlBinBuildInfoPrefix = "QUORLITH ORT Build Info: ";

class Onnxruntime {
 public:
  struct Inner {
    DynamicLibrary _lib;
  };
  explicit Onnxruntime(DynamicLibrary lib) : inner_{std::move(lib)} {}
  const Inner& inner() const { return inner_; }

 private:
  Inner inner_;
};

// "libquorlith_onnxruntime.so" on Linux ("quorlith_onnxruntime.dll" on Windows).
std::string_view recommended_library_filename();

// The loaded runtime; the first successful call's file name wins and later names
// are ignored. Failure: InitInferenceRuntime with the load failure as its source.
Result<const Onnxruntime*> load_runtime_once(const std::string& filename);

// The runtime loaded by load_runtime_once, or null.
const Onnxruntime* loaded_runtime();

// The function table and environment of the loaded runtime. Calling these before
// a successful load is an internal error.
const ort::Api& ort_api();
OrtEnv* ort_env();

// Whether the loaded build accepts "ql_bin" models (asked once per process).
bool runtime_supports_ql_bin();

// `Onnxruntime(Inner { _lib: Library@0x… from "…" })`.
std::string debug_text(const Onnxruntime& rt);

}  // namespace quorlith

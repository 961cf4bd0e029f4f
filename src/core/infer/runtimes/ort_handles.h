/*
 * Pairs runtime object types with their release functions, so that a unique_ptr frees each handle
 * correctly on every return path. The shared deleter holds no table pointer and asks ort_api() at
 * the moment of release.
 */
#pragma once

// Owning handles of runtime objects, released through the loaded runtime's table.

#include <memory>

#include "base/result.h"
#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith {

// The overload is picked by pointer type, so a new handle alias needs its own overload here.
// unique_ptr skips the deleter for null. Wrap only owned objects: the tensor info obtained from
// CastTypeInfoToTensorInfo belongs to its OrtTypeInfo and must not go into a TensorInfoPtr.
struct OrtReleaser {
  void operator()(OrtSession* p) const { ort_api().ReleaseSession(p); }
  void operator()(OrtSessionOptions* p) const { ort_api().ReleaseSessionOptions(p); }
  void operator()(OrtValue* p) const { ort_api().ReleaseValue(p); }
  void operator()(OrtRunOptions* p) const { ort_api().ReleaseRunOptions(p); }
  void operator()(OrtTypeInfo* p) const { ort_api().ReleaseTypeInfo(p); }
  void operator()(OrtTensorTypeAndShapeInfo* p) const {
    ort_api().ReleaseTensorTypeAndShapeInfo(p);
  }
  void operator()(OrtMemoryInfo* p) const { ort_api().ReleaseMemoryInfo(p); }
  void operator()(OrtCUDAProviderOptionsV2* p) const { ort_api().ReleaseCUDAProviderOptions(p); }
};

using SessionPtr = std::unique_ptr<OrtSession, OrtReleaser>;
using SessionOptionsPtr = std::unique_ptr<OrtSessionOptions, OrtReleaser>;
using ValuePtr = std::unique_ptr<OrtValue, OrtReleaser>;
using RunOptionsPtr = std::unique_ptr<OrtRunOptions, OrtReleaser>;
using TypeInfoPtr = std::unique_ptr<OrtTypeInfo, OrtReleaser>;
using TensorInfoPtr = std::unique_ptr<OrtTensorTypeAndShapeInfo, OrtReleaser>;
using MemoryInfoPtr = std::unique_ptr<OrtMemoryInfo, OrtReleaser>;
using CudaProviderOptionsPtr = std::unique_ptr<OrtCUDAProviderOptionsV2, OrtReleaser>;

CauseOr<SessionOptionsPtr> create_session_options();
// The CPU memory description for tensors over our own buffers (created once).
CauseOr<const OrtMemoryInfo*> cpu_memory_info();

}  // namespace quorlith

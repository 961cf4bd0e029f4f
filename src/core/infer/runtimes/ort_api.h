/*
 * Lets the program call the ONNX Runtime C API through a table of untyped function pointers.
 * ApiBase is the entry point: its GetApi hands out the table for a version, and Api wraps such a
 * table so that a call reads one slot, casts it to the right signature and invokes it. DmlApi does
 * the same for the separate table of the DirectML provider. The compiler cannot check slot
 * numbers, signatures or enum values against the loaded library, so a wrong one shows up only at
 * run time.
 */
#pragma once

// The ONNX Runtime C API as far as this library uses it, declared without the
// runtime's header: opaque handle types, the enum values, and a view of the
// function table (API version 17) with one typed accessor per slot we call.
// The slot indices are those of the runtime's append-only `OrtApi` struct.

#include <cstddef>
#include <cstdint>

extern "C" {
// These types stay incomplete, so the code can pass pointers to them but cannot create, copy or
// delete the objects. They come from and go back to the runtime through table calls.
struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtCUDAProviderOptionsV2;
struct OrtAllocator;
struct OrtApi;
}

namespace quorlith::ort {

// Passed to GetApi when the library is loaded. It must change together with kApiSlotCount, which
// sets how many slots are copied from the returned table.
inline constexpr std::uint32_t kApiVersion = 17;
// Number of function slots of the table at API version 17.
inline constexpr std::size_t kApiSlotCount = 276;

// The runtime writes these values through an int pointer, so they must keep their numbers.
// onnx_element_type_name uses them as indices into its name list: kInt64 is 7 and selects the
// entry at index 7. A new value needs a name there too.
enum ElementType : int {
  kUndefined = 0,
  kFloat = 1,
  kUint8 = 2,
  kInt8 = 3,
  kUint16 = 4,
  kInt16 = 5,
  kInt32 = 6,
  kInt64 = 7,
  kString = 8,
  kBool = 9,
  kFloat16 = 10,
  kDouble = 11,
  kUint32 = 12,
  kUint64 = 13,
  kComplex64 = 14,
  kComplex128 = 15,
  kBfloat16 = 16,
  kFloat8E4M3FN = 17,
  kFloat8E4M3FNUZ = 18,
  kFloat8E5M2 = 19,
  kFloat8E5M2FNUZ = 20,
  kUint4 = 21,
  kInt4 = 22,
};

// The kind of a session input or output. Signature reading accepts kTypeTensor and
// kTypeSparseTensor, and reports the others as unexpected.
enum OnnxType : int {
  kTypeUnknown = 0,
  kTypeTensor = 1,
  kTypeSequence = 2,
  kTypeMap = 3,
  kTypeOpaque = 4,
  kTypeSparseTensor = 5,
  kTypeOptional = 6,
};

// The enums here are unscoped so that their values convert implicitly to the plain int parameters
// of the slots.
enum LoggingLevel : int { kLogVerbose = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3 };
enum GraphOptimizationLevel : int { kDisableAll = 0, kEnableBasic = 1 };
enum ExecutionMode : int { kSequential = 0, kParallel = 1 };
enum AllocatorType : int { kDeviceAllocator = 0, kArenaAllocator = 1 };
enum MemType : int { kMemTypeDefault = 0 };

// The DirectML provider's device options (performance preference, device filter).
struct DmlDeviceOptions {
  // The provider reads this struct through a pointer, so field order and types are part of the
  // binary interface.
  int preference;
  std::uint32_t filter;
};

using RunAsyncCallback = void (*)(void* user_data, OrtValue** outputs, std::size_t num_outputs,
                                  OrtStatus* status);

// `OrtApiBase`: exactly two function pointers.
struct ApiBase {
  // The order of the two members is fixed by the library's own struct; swapping them would call
  // the wrong function.
  const OrtApi* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};

// A view of the function table. Copyable; it does not own the table.
class Api {
 public:
  using Slot = void (*)();

  // A default view has no table, and calling an accessor on it is undefined behaviour. It serves
  // as a placeholder until a real table is assigned.
  constexpr Api() = default;
  explicit constexpr Api(const Slot* slots) : slots_(slots) {}
  const Slot* slots() const { return slots_; }

// Defines one accessor per slot: CreateEnv, for example, reads slots_[3], casts it to its `params`
// signature and calls it. Arguments are deduced by value and converted only at the inner call, so
// a mismatch is a compile error where the accessor is used. A null pointer argument must be
// written as nullptr, since a deduced 0 is an int and does not convert to a pointer.
#define QL_ORT_SLOT(index, ret, name, params)                                    \
  template <class... A>                                                          \
  ret name(A... args) const {                                                    \
    return reinterpret_cast<ret(*) params>(slots_[index])(args...); /* NOLINT */ \
  }

  // An OrtStatus* result is null on success; otherwise the caller owns it and must hand it to
  // ReleaseStatus, which ort_check takes care of. Gaps in the numbering, such as 3 to 8, are slots
  // without an accessor. An index must stay below kApiSlotCount, because the loaded table is a
  // copy of just that many slots; the highest one here is 260.
  QL_ORT_SLOT(0, OrtStatus*, CreateStatus, (int, const char*))
  QL_ORT_SLOT(1, int, GetErrorCode, (const OrtStatus*))
  QL_ORT_SLOT(2, const char*, GetErrorMessage, (const OrtStatus*))
  QL_ORT_SLOT(3, OrtStatus*, CreateEnv, (int, const char*, OrtEnv**))
  QL_ORT_SLOT(8, OrtStatus*, CreateSessionFromArray,
              (const OrtEnv*, const void*, std::size_t, const OrtSessionOptions*, OrtSession**))
  QL_ORT_SLOT(9, OrtStatus*, Run,
              (OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
               std::size_t, const char* const*, std::size_t, OrtValue**))
  QL_ORT_SLOT(10, OrtStatus*, CreateSessionOptions, (OrtSessionOptions**))
  QL_ORT_SLOT(13, OrtStatus*, SetSessionExecutionMode, (OrtSessionOptions*, int))
  QL_ORT_SLOT(17, OrtStatus*, DisableMemPattern, (OrtSessionOptions*))
  QL_ORT_SLOT(23, OrtStatus*, SetSessionGraphOptimizationLevel, (OrtSessionOptions*, int))
  QL_ORT_SLOT(24, OrtStatus*, SetIntraOpNumThreads, (OrtSessionOptions*, int))
  QL_ORT_SLOT(30, OrtStatus*, SessionGetInputCount, (const OrtSession*, std::size_t*))
  QL_ORT_SLOT(31, OrtStatus*, SessionGetOutputCount, (const OrtSession*, std::size_t*))
  QL_ORT_SLOT(33, OrtStatus*, SessionGetInputTypeInfo,
              (const OrtSession*, std::size_t, OrtTypeInfo**))
  QL_ORT_SLOT(34, OrtStatus*, SessionGetOutputTypeInfo,
              (const OrtSession*, std::size_t, OrtTypeInfo**))
  QL_ORT_SLOT(36, OrtStatus*, SessionGetInputName,
              (const OrtSession*, std::size_t, OrtAllocator*, char**))
  QL_ORT_SLOT(37, OrtStatus*, SessionGetOutputName,
              (const OrtSession*, std::size_t, OrtAllocator*, char**))
  QL_ORT_SLOT(39, OrtStatus*, CreateRunOptions, (OrtRunOptions**))
  QL_ORT_SLOT(46, OrtStatus*, RunOptionsSetTerminate, (OrtRunOptions*))
  QL_ORT_SLOT(49, OrtStatus*, CreateTensorWithDataAsOrtValue,
              (const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*, std::size_t, int,
               OrtValue**))
  QL_ORT_SLOT(51, OrtStatus*, GetTensorMutableData, (OrtValue*, void**))
  QL_ORT_SLOT(55, OrtStatus*, CastTypeInfoToTensorInfo,
              (const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo**))
  QL_ORT_SLOT(56, OrtStatus*, GetOnnxTypeFromTypeInfo, (const OrtTypeInfo*, int*))
  QL_ORT_SLOT(60, OrtStatus*, GetTensorElementType, (const OrtTensorTypeAndShapeInfo*, int*))
  QL_ORT_SLOT(61, OrtStatus*, GetDimensionsCount, (const OrtTensorTypeAndShapeInfo*, std::size_t*))
  QL_ORT_SLOT(62, OrtStatus*, GetDimensions,
              (const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t))
  QL_ORT_SLOT(65, OrtStatus*, GetTensorTypeAndShape, (const OrtValue*, OrtTensorTypeAndShapeInfo**))
  QL_ORT_SLOT(67, OrtStatus*, GetValueType, (const OrtValue*, int*))
  QL_ORT_SLOT(69, OrtStatus*, CreateCpuMemoryInfo, (int, int, OrtMemoryInfo**))
  QL_ORT_SLOT(76, OrtStatus*, AllocatorFree, (OrtAllocator*, void*))
  QL_ORT_SLOT(78, OrtStatus*, GetAllocatorWithDefaultOptions, (OrtAllocator**))
  QL_ORT_SLOT(92, void, ReleaseEnv, (OrtEnv*))
  QL_ORT_SLOT(93, void, ReleaseStatus, (OrtStatus*))
  QL_ORT_SLOT(94, void, ReleaseMemoryInfo, (OrtMemoryInfo*))
  QL_ORT_SLOT(95, void, ReleaseSession, (OrtSession*))
  QL_ORT_SLOT(96, void, ReleaseValue, (OrtValue*))
  QL_ORT_SLOT(97, void, ReleaseRunOptions, (OrtRunOptions*))
  QL_ORT_SLOT(98, void, ReleaseTypeInfo, (OrtTypeInfo*))
  QL_ORT_SLOT(99, void, ReleaseTensorTypeAndShapeInfo, (OrtTensorTypeAndShapeInfo*))
  QL_ORT_SLOT(100, void, ReleaseSessionOptions, (OrtSessionOptions*))
  QL_ORT_SLOT(125, OrtStatus*, GetAvailableProviders, (char***, int*))
  QL_ORT_SLOT(126, OrtStatus*, ReleaseAvailableProviders, (char**, int))
  QL_ORT_SLOT(130, OrtStatus*, AddSessionConfigEntry,
              (OrtSessionOptions*, const char*, const char*))
  QL_ORT_SLOT(195, OrtStatus*, GetExecutionProviderApi, (const char*, std::uint32_t, const void**))
  QL_ORT_SLOT(204, OrtStatus*, SessionOptionsAppendExecutionProvider_CUDA_V2,
              (OrtSessionOptions*, const OrtCUDAProviderOptionsV2*))
  QL_ORT_SLOT(205, OrtStatus*, CreateCUDAProviderOptions, (OrtCUDAProviderOptionsV2**))
  QL_ORT_SLOT(206, OrtStatus*, UpdateCUDAProviderOptions,
              (OrtCUDAProviderOptionsV2*, const char* const*, const char* const*, std::size_t))
  QL_ORT_SLOT(208, void, ReleaseCUDAProviderOptions, (OrtCUDAProviderOptionsV2*))
  QL_ORT_SLOT(254, const char*, GetBuildInfoString, ())
  QL_ORT_SLOT(260, OrtStatus*, RunAsync,
              (OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
               std::size_t, const char* const*, std::size_t, OrtValue**, RunAsyncCallback, void*))

#undef QL_ORT_SLOT

 private:
  // Whoever builds the view must keep the slots alive and in place for as long as it, or a copy of
  // it, is used.
  const Slot* slots_ = nullptr;
};

// The DirectML provider's table (from GetExecutionProviderApi("DML", 17)).
class DmlApi {
 public:
  // `table` must not be null; it is not checked here or at the call.
  explicit DmlApi(const void* table) : slots_(static_cast<const Api::Slot*>(table)) {}
  OrtStatus* SessionOptionsAppendExecutionProvider_DML2(OrtSessionOptions* options,
                                                        const DmlDeviceOptions* device) const {
    using Fn = OrtStatus* (*)(OrtSessionOptions*, const DmlDeviceOptions*);
    // Slot 5 counts within the provider's own table and is unrelated to the OrtApi indices above.
    return reinterpret_cast<Fn>(slots_[5])(options, device);  // NOLINT
  }

 private:
  // Refers to the provider's table directly, with no copy made.
  const Api::Slot* slots_;
};

}  // namespace quorlith::ort

/*
 * Sets up session options, creates a session from model bytes in memory, and then asks that
 * session for its inputs and outputs. Each of these is reduced to a name, a rank and an element
 * type. Every setting has to be applied before the session is created, since creation is what
 * reads the options. A failing step returns its cause at once, and the owning handles release what
 * was made so far.
 */
#include "core/infer/session_builder.h"

#include <array>
#include <string_view>

#include "core/infer/runtimes/devices.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/runtimes/ort_status.h"

namespace quorlith {
namespace {

enum class Side { Input, Output };

CauseOr<std::string> param_name(const OrtSession* session, Side side, std::size_t index) {
  const ort::Api& api = ort_api();
  // The default allocator belongs to the runtime, so it is not released here.
  OrtAllocator* allocator = nullptr;
  QL_TRY(ort_check(api.GetAllocatorWithDefaultOptions(&allocator)));
  char* raw = nullptr;
  QL_TRY(ort_check(side == Side::Input
                       ? api.SessionGetInputName(session, index, allocator, &raw)
                       : api.SessionGetOutputName(session, index, allocator, &raw)));
  // The runtime allocated `raw`, so the text is copied before the buffer goes back to the same
  // allocator.
  std::string name = raw != nullptr ? raw : "";
  OrtStatus* freed = api.AllocatorFree(allocator, raw);
  // A failed free is not reported, since the name is already copied; its status must still be
  // released.
  if (freed != nullptr) api.ReleaseStatus(freed);
  return name;
}

CauseOr<ParamInfo> read_param(const OrtSession* session, Side side, std::size_t index) {
  const ort::Api& api = ort_api();
  const char* side_text = side == Side::Input ? "input" : "output";
  QL_TRY_ASSIGN(std::string name, param_name(session, side, index));

  OrtTypeInfo* raw_info = nullptr;
  QL_TRY(ort_check(side == Side::Input ? api.SessionGetInputTypeInfo(session, index, &raw_info)
                                       : api.SessionGetOutputTypeInfo(session, index, &raw_info)));
  // Owned from here on, so each return below releases it.
  TypeInfoPtr info(raw_info);
  int onnx_type = ort::kTypeUnknown;
  QL_TRY(ort_check(api.GetOnnxTypeFromTypeInfo(info.get(), &onnx_type)));
  // Borrowed from `info`: it is valid only while `info` lives and must not be released separately.
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  // Other kinds, such as a sequence, skip the cast and leave `tensor` null, which leads to the
  // error below.
  if (onnx_type == ort::kTypeTensor || onnx_type == ort::kTypeSparseTensor) {
    QL_TRY(ort_check(api.CastTypeInfoToTensorInfo(info.get(), &tensor)));
  }
  if (tensor == nullptr) {
    return make_cause(std::string("unexpected ") + side_text + " value type for `" + name +
                      "`. currently `ONNX_TYPE_TENSOR` and `ONNX_TYPE_SPARSETENSOR` is supported");
  }
  int element = ort::kUndefined;
  QL_TRY(ort_check(api.GetTensorElementType(tensor, &element)));
  TensorElementType dt;
  // An int32 input named `x`, for example, fails with "unsupported input datatype
  // `ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32` for `x`".
  if (element == ort::kFloat) {
    dt = TensorElementType::Float32;
  } else if (element == ort::kInt64) {
    dt = TensorElementType::Int64;
  } else {
    return make_cause(std::string("unsupported ") + side_text + " datatype `" +
                      onnx_element_type_name(element) + "` for `" + name + "`");
  }
  // Only the number of dimensions is kept, not their sizes: a shape of 1 x 80 x 200 gives 3.
  std::size_t ndim = 0;
  QL_TRY(ort_check(api.GetDimensionsCount(tensor, &ndim)));
  return ParamInfo{ndim, std::move(name), dt};
}

// Reads by ascending index, so position i in the result is the session's i-th input or output. One
// unreadable entry fails the whole list.
CauseOr<std::vector<ParamInfo>> read_params(const OrtSession* session, Side side) {
  const ort::Api& api = ort_api();
  std::size_t count = 0;
  QL_TRY(ort_check(side == Side::Input ? api.SessionGetInputCount(session, &count)
                                       : api.SessionGetOutputCount(session, &count)));
  std::vector<ParamInfo> params;
  params.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    QL_TRY_ASSIGN(ParamInfo param, read_param(session, side, i));
    params.push_back(std::move(param));
  }
  return params;
}

CauseOr<void> place_on_device(OrtSessionOptions* options, DeviceSpec device) {
  const ort::Api& api = ort_api();
  switch (device.kind) {
    case DeviceSpec::Kind::GpuCuda:
      return append_cuda_provider(options);
    case DeviceSpec::Kind::GpuDml:
      // The DirectML provider supports neither parallel execution nor memory patterns, so both are
      // turned off before it is added.
      QL_TRY(ort_check(api.SetSessionExecutionMode(options, ort::kSequential)));
      QL_TRY(ort_check(api.DisableMemPattern(options)));
      return append_dml_provider(options);
    case DeviceSpec::Kind::Cpu:
      // Nothing to add: the runtime falls back to its built-in CPU provider.
      break;
  }
  return {};
}

}  // namespace

std::string onnx_element_type_name(int type) {
  static constexpr std::array<std::string_view, 23> kNames = {
      "UNDEFINED",      "FLOAT",      "UINT8",          "INT8",       "UINT16",   "INT16",
      "INT32",          "INT64",      "STRING",         "BOOL",       "FLOAT16",  "DOUBLE",
      "UINT32",         "UINT64",     "COMPLEX64",      "COMPLEX128", "BFLOAT16", "FLOAT8E4M3FN",
      "FLOAT8E4M3FNUZ", "FLOAT8E5M2", "FLOAT8E5M2FNUZ", "UINT4",      "INT4"};
  // The sign is tested before the cast, which would turn a negative into a huge index. 7 gives
  // INT64, while -1 and 23 both give UNDEFINED.
  const std::string_view name =
      type >= 0 && static_cast<std::size_t>(type) < kNames.size() ? kNames[type] : kNames[0];
  return "ONNX_TENSOR_ELEMENT_DATA_TYPE_" + std::string(name);
}

CauseOr<OperationSignature> read_session_signature(const OrtSession* session) {
  QL_TRY_ASSIGN(std::vector<ParamInfo> inputs, read_params(session, Side::Input));
  QL_TRY_ASSIGN(std::vector<ParamInfo> outputs, read_params(session, Side::Output));
  return OperationSignature{std::move(inputs), std::move(outputs)};
}

CauseOr<BuiltSession> build_session(const ModelBytes& model, std::uint16_t cpu_num_threads,
                                    DeviceSpec device) {
  const ort::Api& api = ort_api();
  QL_TRY_ASSIGN(SessionOptionsPtr options, create_session_options());
  QL_TRY(ort_check(api.SetSessionGraphOptimizationLevel(options.get(), ort::kEnableBasic)));
  // Zero leaves the choice of thread count to the runtime.
  QL_TRY(ort_check(api.SetIntraOpNumThreads(options.get(), static_cast<int>(cpu_num_threads))));
  QL_TRY(place_on_device(options.get(), device));
  if (model.format == ModelFormat::QlBin) {
    // Checked first so that the caller gets a message naming the library to use.
    if (!runtime_supports_ql_bin()) return make_cause(kQlBinNotSupportedMessage);
    QL_TRY(ort_check(api.AddSessionConfigEntry(options.get(), "session.use_ql_bin", "1")));
  }
  OrtSession* raw = nullptr;
  QL_TRY(ort_check(api.CreateSessionFromArray(ort_env(), model.bytes.data(), model.bytes.size(),
                                              options.get(), &raw)));
  // Owned before the signature is read, so an unsupported input or output also releases the
  // session.
  SessionPtr session(raw);
  QL_TRY_ASSIGN(OperationSignature signature, read_session_signature(session.get()));
  return BuiltSession{std::move(session), std::move(signature.inputs),
                      std::move(signature.outputs)};
}

}  // namespace quorlith

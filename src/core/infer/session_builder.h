#pragma once

// Builds one operation's runtime session from its model bytes and options, and
// reads the signature the session actually has.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "core/infer/device.h"
#include "core/infer/domains/param_info.h"
#include "core/infer/model_bytes.h"
#include "core/infer/runtimes/ort_handles.h"

namespace quorlith {

struct BuiltSession {
  SessionPtr session;
  std::vector<ParamInfo> inputs;   // in the session's order
  std::vector<ParamInfo> outputs;  // in the session's order
};

inline constexpr const char* kQlBinNotSupportedMessage =
    "This ONNX Runtime does not support \"ql-bin\" format (note: load/link `quorlith_onnxruntime` "
    "instead of ` onnxruntime`)";

// The runtime must be loaded. Returns the first error met; nothing is left behind.
CauseOr<BuiltSession> build_session(const ModelBytes& model, std::uint16_t cpu_num_threads,
                                    DeviceSpec device);

// The inputs and outputs of a built session. Only tensors (dense or sparse) of
// float32 or int64 are accepted.
CauseOr<OperationSignature> read_session_signature(const OrtSession* session);

// "ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32", ...
std::string onnx_element_type_name(int type);

}  // namespace quorlith

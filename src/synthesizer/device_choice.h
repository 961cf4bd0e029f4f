#pragma once

// The device a synthesizer's decoders run on, decided once at construction.
// Every line logged here goes to the target "quorlith_core::synthesizer".
//
//   QL_TRY_ASSIGN(DeviceSpec device, choose_device(rt, AccelerationMode::Auto));

#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "core/infer/device.h"
#include "core/infer/infer_error.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "synthesizer/acceleration_mode.h"

namespace quorlith {

inline constexpr std::string_view kSynthesizerLogTarget = "quorlith_core::synthesizer";
// The name under which a kind the runtime does not offer is reported.
inline constexpr const char* kCurrentRuntimeName = "現在ロードされているONNX Runtime";

// Logs "GPUをテストします:", asks the runtime which providers it offers
// (GetSupportedDevices on failure), tries each offered GPU kind in order (CUDA,
// DirectML), logs the report line by line behind two spaces and returns it.
Result<DeviceAvailabilities> test_gpus(const Onnxruntime& rt);

// CPU: the CPU, untested. AUTO: the first available GPU kind, else the CPU. GPU:
// the same, but no available kind is a GpuSupport error with the report. A
// failing provider query fails AUTO too.
Result<DeviceSpec> choose_device(const Onnxruntime& rt, AccelerationMode mode);

}  // namespace quorlith

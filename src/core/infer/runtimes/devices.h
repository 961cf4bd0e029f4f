#pragma once

// What the loaded runtime offers: its execution providers, the test of one GPU
// kind, the order in which usable GPUs are chosen, and the log report of the
// machine's graphics adapters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "core/infer/device.h"
#include "core/infer/device_availability.h"
#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith {

struct SupportedDevices {
  bool cpu = true;
  bool cuda = false;
  bool dml = false;
  friend bool operator==(const SupportedDevices&, const SupportedDevices&) = default;
};

// From the runtime's available providers ("CUDAExecutionProvider",
// "DmlExecutionProvider"). Failure: GetSupportedDevices.
Result<SupportedDevices> supported_devices(const Onnxruntime& rt);

// Registers the kind's execution provider on throw-away session options; the
// runtime's refusal is returned as a cause.
CauseOr<void> test_gpu(GpuSpec kind);

// Append the provider as sessions on that GPU get it: CUDA with
// "cudnn_conv_algo_search" = "HEURISTIC" on device 0; DirectML with the default
// performance preference and the GPU device filter.
CauseOr<void> append_cuda_provider(OrtSessionOptions* options);
CauseOr<void> append_dml_provider(OrtSessionOptions* options);

// Every kind in test order: CUDA, then DirectML.
std::vector<GpuSpec> list_gpu_specs();
// The kinds whose availability is Ok, in key order.
std::vector<GpuSpec> list_available_gpus(const DeviceAvailabilities& availabilities);

// Logs the adapter report (a header line, then one line per adapter found) under
// `target`. Never fails.
void log_detected_gpus(std::string_view target = "quorlith_core::infer::runtimes::devices");

// "8 GiB", "3.94 GiB", "512 B": divided by 1024 while at least 1024.
std::string format_memory_size(double bytes);

}  // namespace quorlith

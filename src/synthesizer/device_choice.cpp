/*
 * Probes the GPU kinds into a report and picks one device from it. The CPU mode returns before the
 * probe, so it logs nothing and no provider query can fail it.
 */
#include "synthesizer/device_choice.h"

#include "base/log.h"
#include "core/infer/runtimes/devices.h"

namespace quorlith {

Result<DeviceAvailabilities> test_gpus(const Onnxruntime& rt) {
  log::info(kSynthesizerLogTarget, "GPUをテストします:");
  QL_TRY_ASSIGN(const SupportedDevices offered, supported_devices(rt));
  DeviceAvailabilities report;
  for (const GpuSpec gpu : list_gpu_specs()) {
    // Any kind other than Cuda is answered by the DirectML flag, so a further kind needs its own
    // case here.
    const bool offers = gpu == GpuSpec::Cuda ? offered.cuda : offered.dml;
    DeviceAvailability availability;
    if (!offers) {
      availability.kind = DeviceAvailability::Kind::NotSupportedByCurrentLoadedInferenceRuntime;
      availability.runtime_name = kCurrentRuntimeName;
    } else if (auto tested = test_gpu(gpu); !tested) {
      availability.kind = DeviceAvailability::Kind::Err;
      availability.err = std::move(tested).error();
    }
    // A kind whose test succeeds is stored as default-constructed.
    report.emplace(gpu, std::move(availability));
  }
  const std::string text = device_availabilities_text(report);
  // Stepping past each newline means that a final one adds no blank line: for "a\n", start goes 0,
  // then 2, and the loop ends.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    log::info(kSynthesizerLogTarget, "  " + text.substr(start, end - start));
    start = end + 1;
  }
  return report;
}

Result<DeviceSpec> choose_device(const Onnxruntime& rt, AccelerationMode mode) {
  if (mode == AccelerationMode::Cpu) return DeviceSpec::cpu();
  QL_TRY_ASSIGN(DeviceAvailabilities report, test_gpus(rt));
  const std::vector<GpuSpec> available = list_available_gpus(report);
  if (!available.empty()) return DeviceSpec::gpu(available.front());
  if (mode == AccelerationMode::Gpu) return Error(errors::GpuSupport{std::move(report)});
  return DeviceSpec::cpu();
}

}  // namespace quorlith

#pragma once

#include <cstdint>
#include <string_view>

namespace quorlith {

// GPU kinds, ordered by value: CUDA is tried before DirectML.
enum class GpuSpec : std::uint8_t { Cuda = 0, Dml = 1 };

// Where a session runs.
struct DeviceSpec {
  enum class Kind : std::uint8_t { GpuCuda = 0, GpuDml = 1, Cpu = 2 };
  Kind kind = Kind::Cpu;

  static constexpr DeviceSpec cpu() { return {Kind::Cpu}; }
  static constexpr DeviceSpec gpu(GpuSpec gpu) {
    return {gpu == GpuSpec::Cuda ? Kind::GpuCuda : Kind::GpuDml};
  }
  friend constexpr bool operator==(DeviceSpec, DeviceSpec) = default;
};

// "CUDA (device_id=0)", "DirectML (device_id=0)".
constexpr std::string_view display_gpu_spec(GpuSpec gpu) {
  return gpu == GpuSpec::Cuda ? "CUDA (device_id=0)" : "DirectML (device_id=0)";
}
// "CPU" or the GPU's text.
constexpr std::string_view display_device(DeviceSpec device) {
  switch (device.kind) {
    case DeviceSpec::Kind::GpuCuda:
      return display_gpu_spec(GpuSpec::Cuda);
    case DeviceSpec::Kind::GpuDml:
      return display_gpu_spec(GpuSpec::Dml);
    case DeviceSpec::Kind::Cpu:
      break;
  }
  return "CPU";
}

}  // namespace quorlith

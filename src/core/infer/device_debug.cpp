#include "core/infer/device_debug.h"

#include "debug_text.h"

namespace quorlith {

std::string debug_text(GpuSpec gpu) {
  return std::string(debug_gpu_spec(gpu));
}

std::string debug_text(DeviceSpec device) {
  switch (device.kind) {
    case DeviceSpec::Kind::GpuCuda:
      return debug_wrap("Gpu", debug_gpu_spec(GpuSpec::Cuda));
    case DeviceSpec::Kind::GpuDml:
      return debug_wrap("Gpu", debug_gpu_spec(GpuSpec::Dml));
    case DeviceSpec::Kind::Cpu:
      break;
  }
  return "Cpu";
}

}  // namespace quorlith

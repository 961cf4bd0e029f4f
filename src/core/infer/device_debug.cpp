/*
 * Spells devices by enumerator name, nesting a GPU's name inside "Gpu", with "Cpu" as the result
 * for any kind the switch does not match.
 */
#include "core/infer/device_debug.h"

#include "base/debug_text.h"

namespace quorlith {

std::string debug_text(GpuSpec gpu) {
  return gpu == GpuSpec::Cuda ? "Cuda" : "Dml";
}

std::string debug_text(DeviceSpec device) {
  switch (device.kind) {
    case DeviceSpec::Kind::GpuCuda:
      return debug_wrap("Gpu", debug_text(GpuSpec::Cuda));
    case DeviceSpec::Kind::GpuDml:
      return debug_wrap("Gpu", debug_text(GpuSpec::Dml));
    case DeviceSpec::Kind::Cpu:
      break;
  }
  return "Cpu";
}

}  // namespace quorlith

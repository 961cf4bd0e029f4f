#pragma once

// Debug texts of the devices: "Cuda", "Dml"; "Cpu", "Gpu(Cuda)", "Gpu(Dml)".

#include <string>

#include "core/infer/device.h"

namespace quorlith {

std::string debug_text(GpuSpec gpu);
std::string debug_text(DeviceSpec device);

}  // namespace quorlith

#pragma once

// Which GPUs can be used, and why not: the report of a GpuSupport error.

#include <cstdint>
#include <map>
#include <string>

#include "base/error.h"
#include "core/infer/device.h"

namespace quorlith {

struct DeviceAvailability {
  enum class Kind : std::uint8_t {
    Ok,
    Err,
    NotSupportedByThisLib,
    NotSupportedByCurrentLoadedInferenceRuntime
  };
  Kind kind = Kind::Ok;
  Cause err;                           // Err: the failure met when the device was tried
  const char* runtime_name = nullptr;  // NotSupportedByCurrentLoadedInferenceRuntime
};
// Iterated in key order: CUDA before DirectML.
using DeviceAvailabilities = std::map<GpuSpec, DeviceAvailability>;
// "* CUDA (device_id=0): OK\n" ... one line per entry.
std::string device_availabilities_text(const DeviceAvailabilities& report);
std::string debug_text(const DeviceAvailabilities& report);

}  // namespace quorlith

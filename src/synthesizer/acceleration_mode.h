#pragma once

// Where a synthesizer asks to run its decoders: AUTO (a usable GPU, else the
// CPU), CPU, or GPU (a usable GPU, else construction fails).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlith {

enum class AccelerationMode : std::uint8_t { Auto, Cpu, Gpu };

// "AUTO", "CPU", "GPU"; nothing for any other text.
std::optional<AccelerationMode> acceleration_mode_from_text(std::string_view text);
std::string_view acceleration_mode_text(AccelerationMode mode);

}  // namespace quorlith

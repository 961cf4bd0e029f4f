/*
 * Maps each mode to its text and back; the match is exact and case-sensitive, so "cpu" gives
 * nothing.
 */
#include "synthesizer/acceleration_mode.h"

namespace quorlith {

std::optional<AccelerationMode> acceleration_mode_from_text(std::string_view text) {
  if (text == "AUTO") return AccelerationMode::Auto;
  if (text == "CPU") return AccelerationMode::Cpu;
  if (text == "GPU") return AccelerationMode::Gpu;
  return std::nullopt;
}

std::string_view acceleration_mode_text(AccelerationMode mode) {
  switch (mode) {
    case AccelerationMode::Auto:
      break;
    case AccelerationMode::Cpu:
      return "CPU";
    case AccelerationMode::Gpu:
      return "GPU";
  }
  // Auto breaks out to here, and so would a value outside the enumerators.
  return "AUTO";
}

}  // namespace quorlith

/*
 * Renders the checked numbers for debug output, wrapping the first two in their type name and
 * leaving a count as bare digits.
 */
#include "numerics/numerics_debug.h"

#include "base/debug_text.h"

namespace quorlith {

std::string debug_text(PositiveFinite value) {
  return debug_wrap("PositiveFinite", debug_f32(value.get()));
}
std::string debug_text(SamplingRate rate) {
  return debug_wrap("SamplingRate", std::to_string(rate.get()));
}
std::string debug_text(U53 count) {
  return std::to_string(count.get());
}

}  // namespace quorlith

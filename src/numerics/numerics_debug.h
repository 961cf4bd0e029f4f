#pragma once

// Debug texts of the checked numbers: "PositiveFinite(1.0)", "SamplingRate(24000)", and
// a U53 count as its decimal digits.

#include <string>

#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"
#include "numerics/u53.h"

namespace quorlith {

std::string debug_text(PositiveFinite value);
std::string debug_text(SamplingRate rate);
std::string debug_text(U53 count);

}  // namespace quorlith

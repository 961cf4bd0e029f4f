#pragma once

#include <string>
#include <vector>

namespace quorlith::testing {

// The current phoneme (between "-" and "+") of every full-context label line,
// joined by " ".
std::string LabelPhonemes(const std::vector<std::string>& lines);

}  // namespace quorlith::testing

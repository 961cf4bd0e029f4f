#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quorlith::testing {

// Runs print with an in-memory stream and returns what it wrote there, for
// the front end's *_fprint functions.
std::string PrintedText(const std::function<void(FILE*)>& print);

}  // namespace quorlith::testing

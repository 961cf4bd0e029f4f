#pragma once

namespace quorlith {

// The version of this build, "major.minor.patch", as the file VERSION gives it.
extern const char kVersion[];

}  // namespace quorlith

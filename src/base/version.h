#pragma once

namespace quorlith {

inline constexpr const char* kVersion = "0.17.1";

}  // namespace quorlith

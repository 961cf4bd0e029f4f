#pragma once

#include <cstdint>

namespace quorlith {

// The format of one operation's model: "onnx" or the runtime's "ql_bin".
enum class ModelFormat : std::uint8_t { Onnx = 0, QlBin = 1 };

}  // namespace quorlith

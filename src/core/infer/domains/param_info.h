#pragma once

// Signatures of the inference operations: the name, element type and rank of
// every input and output, and the check of a built session against them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quorlith {

enum class TensorElementType : std::uint8_t { Int64 = 0, Float32 = 1 };

struct ParamInfo {
  std::optional<std::size_t> ndim;  // absent: any rank
  std::string name;
  TensorElementType dt = TensorElementType::Float32;
  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

struct OperationSignature {
  std::vector<ParamInfo> inputs;
  std::vector<ParamInfo> outputs;
};

// "phoneme_list: int64_t[], speaker_id: int64_t[]"; "length: int64_t"; "f0: float[][]".
std::string signature_text(const std::vector<ParamInfo>& params);

// Fails with "expected {…}, got {…}" unless both lists agree in length and, pair by
// pair, in name, element type and (where expected gives one) rank.
CauseOr<void> check_session_signature(const std::vector<ParamInfo>& expected,
                                      const std::vector<ParamInfo>& actual);

}  // namespace quorlith

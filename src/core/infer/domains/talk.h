#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/infer/domains/param_info.h"
#include "core/infer/domains/style_type_set.h"

namespace quorlith {

enum class TalkOperation : std::uint8_t { PredictDuration, PredictIntonation, Decode };

struct TalkDomain {
  using Operation = TalkOperation;
  static constexpr std::size_t kOperationCount = 3;
  static constexpr std::string_view kKey = "talk";
  static constexpr std::string_view kTypeName = "TalkDomain";
  // Debug names, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kOperationNames = {
      "PredictDuration", "PredictIntonation", "Decode"};
  // The manifest keys of the operations' model entries, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kManifestKeys = {
      "predict_duration", "predict_intonation", "decode"};
  static constexpr StyleTypeSet kAcceptedStyleTypes = {StyleType::Talk};

  // One signature per operation, in operation order.
  static const std::array<OperationSignature, kOperationCount>& signatures();
};

}  // namespace quorlith

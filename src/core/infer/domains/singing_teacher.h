#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/infer/domains/param_info.h"
#include "core/infer/domains/style_type_set.h"

namespace quorlith {

enum class SingingTeacherOperation : std::uint8_t {
  PredictSingConsonantLength,
  PredictSingF0,
  PredictSingVolume
};

struct SingingTeacherDomain {
  using Operation = SingingTeacherOperation;
  static constexpr std::size_t kOperationCount = 3;
  static constexpr std::string_view kKey = "singing_teacher";
  static constexpr std::string_view kTypeName = "SingingTeacherDomain";
  // Debug names, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kOperationNames = {
      "PredictSingConsonantLength", "PredictSingF0", "PredictSingVolume"};
  // The manifest keys of the operations' model entries, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kManifestKeys = {
      "predict_sing_consonant_length", "predict_sing_f0", "predict_sing_volume"};
  static constexpr StyleTypeSet kAcceptedStyleTypes = {StyleType::SingingTeacher, StyleType::Sing};

  // One signature per operation, in operation order.
  static const std::array<OperationSignature, kOperationCount>& signatures();
};

}  // namespace quorlith

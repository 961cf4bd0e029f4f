#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/infer/domains/param_info.h"
#include "core/infer/domains/style_type_set.h"

namespace quorlith {

enum class FrameDecodeOperation : std::uint8_t { SfDecode };

struct FrameDecodeDomain {
  using Operation = FrameDecodeOperation;
  static constexpr std::size_t kOperationCount = 1;
  static constexpr std::string_view kKey = "frame_decode";
  static constexpr std::string_view kTypeName = "FrameDecodeDomain";
  // Debug names, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kOperationNames = {"SfDecode"};
  // The manifest keys of the operations' model entries, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kManifestKeys = {"sf_decode"};
  static constexpr StyleTypeSet kAcceptedStyleTypes = {StyleType::FrameDecode, StyleType::Sing};

  // One signature per operation, in operation order.
  static const std::array<OperationSignature, kOperationCount>& signatures();
};

}  // namespace quorlith

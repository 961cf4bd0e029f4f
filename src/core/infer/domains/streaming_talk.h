#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/infer/domains/param_info.h"
#include "core/infer/domains/style_type_set.h"

namespace quorlith {

enum class StreamingTalkOperation : std::uint8_t {
  PredictDuration,
  PredictIntonation,
  GenerateFullIntermediate,
  RenderAudioSegment
};

struct StreamingTalkDomain {
  using Operation = StreamingTalkOperation;
  static constexpr std::size_t kOperationCount = 4;
  static constexpr std::string_view kKey = "streaming_talk";
  static constexpr std::string_view kTypeName = "StreamingTalkDomain";
  // Debug names, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kOperationNames = {
      "PredictDuration", "PredictIntonation", "GenerateFullIntermediate", "RenderAudioSegment"};
  // The manifest keys of the operations' model entries, in operation order.
  static constexpr std::array<std::string_view, kOperationCount> kManifestKeys = {
      "predict_duration", "predict_intonation", "generate_full_intermediate",
      "render_audio_segment"};
  static constexpr StyleTypeSet kAcceptedStyleTypes = {StyleType::StreamingTalk};

  // One signature per operation, in operation order.
  static const std::array<OperationSignature, kOperationCount>& signatures();
};

}  // namespace quorlith

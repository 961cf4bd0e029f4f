#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/uuid.h"

namespace quorlith {

// The style number callers pass to synthesize.
struct StyleId {
  std::uint32_t value = 0;
  friend constexpr auto operator<=>(const StyleId&, const StyleId&) = default;
};

// A style's number inside its model's own inputs.
struct InnerVoiceId {
  std::uint32_t value = 0;
  friend constexpr auto operator<=>(const InnerVoiceId&, const InnerVoiceId&) = default;
};

struct VoiceModelId {
  Uuid value;
  friend constexpr auto operator<=>(const VoiceModelId&, const VoiceModelId&) = default;
};

// Which inner voice of a domain's models serves a style; shared read-only.
using StyleIdToInnerVoiceId = std::map<StyleId, InnerVoiceId>;
using SharedStyleIdToInnerVoiceId = std::shared_ptr<const StyleIdToInnerVoiceId>;

}  // namespace quorlith

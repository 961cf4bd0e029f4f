#pragma once

// Debug texts of the identifiers: "StyleId(3)", "VoiceModelId(<uuid>)", a bare UUID,
// and the style types' names ("Talk", "SingingTeacher", ...).

#include <string>

#include "base/ids.h"
#include "base/style_type.h"
#include "base/uuid.h"

namespace quorlith {

std::string debug_text(const Uuid& id);
std::string debug_text(StyleId id);
std::string debug_text(InnerVoiceId id);
std::string debug_text(const VoiceModelId& id);
std::string debug_text(StyleType type);

}  // namespace quorlith

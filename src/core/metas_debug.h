#pragma once

// Debug texts of the speaker and style metadata:
// CharacterMeta { name: "…", styles: [StyleMeta { id: StyleId(0), name: "…", type: Talk,
// order: None }], version: CharacterVersion("0.1"), speaker_uuid: "…", order: Some(1) }.

#include <string>

#include "core/metas.h"

namespace quorlith {

std::string debug_text(const CharacterVersion& version);
std::string debug_text(const StyleMeta& style);
std::string debug_text(const CharacterMeta& character);

}  // namespace quorlith

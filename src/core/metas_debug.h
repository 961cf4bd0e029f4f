#pragma once

// One-line debug texts of speaker and style metadata, as the Python representations
// show them: CharacterMeta { name: "…", styles: [StyleMeta { id: StyleId(0), name: "…",
// type: Talk, order: None }], version: CharacterVersion("…"), speaker_uuid: "…",
// order: Some(1) }.

#include <string>

#include "core/metas.h"

namespace quorlith {

std::string style_meta_debug(const StyleMeta& style);
std::string character_meta_debug(const CharacterMeta& character);
std::string character_version_debug(const CharacterVersion& version);

}  // namespace quorlith

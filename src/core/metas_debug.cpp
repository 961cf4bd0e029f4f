/*
 * Renders the metadata records as debug text, each record passing its members to the debug_text
 * overloads and a character reaching its styles through the overload for StyleMeta. The version
 * and order texts also end up in the warnings of ensure_acceptable.
 */
#include "core/metas_debug.h"

#include "base/debug_text.h"
#include "base/ids_debug.h"

namespace quorlith {

std::string debug_text(const CharacterVersion& version) {
  return debug_wrap("CharacterVersion", debug_quote(version.value));
}

std::string debug_text(const StyleMeta& style) {
  return DebugStruct("StyleMeta")
      .field("id", debug_text(style.id))
      .field("name", debug_text(style.name))
      .field("type", debug_text(style.type))
      .field("order", debug_text(style.order))
      .finish();
}

std::string debug_text(const CharacterMeta& character) {
  return DebugStruct("CharacterMeta")
      .field("name", debug_text(character.name))
      .field("styles", debug_text(character.styles))
      .field("version", debug_text(character.version))
      .field("speaker_uuid", debug_text(character.speaker_uuid))
      .field("order", debug_text(character.order))
      .finish();
}

}  // namespace quorlith

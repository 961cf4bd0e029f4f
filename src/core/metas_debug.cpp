#include "core/metas_debug.h"

#include "debug_text.h"

namespace quorlith {
namespace {

std::string order_debug(const std::optional<std::uint32_t>& order) {
  return order ? "Some(" + std::to_string(*order) + ")" : "None";
}

}  // namespace

std::string character_version_debug(const CharacterVersion& version) {
  return "CharacterVersion(" + debug_quote(version.value) + ")";
}

std::string style_meta_debug(const StyleMeta& style) {
  return "StyleMeta { id: StyleId(" + std::to_string(style.id.value) +
         "), name: " + debug_quote(style.name) +
         ", type: " + std::string(style_type_debug(style.type)) +
         ", order: " + order_debug(style.order) + " }";
}

std::string character_meta_debug(const CharacterMeta& character) {
  std::string styles = "[";
  for (std::size_t i = 0; i < character.styles.size(); ++i) {
    if (i > 0) styles += ", ";
    styles += style_meta_debug(character.styles[i]);
  }
  styles += "]";
  return "CharacterMeta { name: " + debug_quote(character.name) + ", styles: " + styles +
         ", version: " + character_version_debug(character.version) +
         ", speaker_uuid: " + debug_quote(character.speaker_uuid) +
         ", order: " + order_debug(character.order) + " }";
}

}  // namespace quorlith

/*
 * Writes the debug texts of identifiers: numbers and model ids are wrapped in their type's name, a
 * bare UUID is not.
 */
#include "base/ids_debug.h"

#include <array>
#include <string_view>

#include "base/debug_text.h"

namespace quorlith {

std::string debug_text(const Uuid& id) {
  return id.to_string();
}
std::string debug_text(StyleId id) {
  return debug_wrap("StyleId", std::to_string(id.value));
}
std::string debug_text(InnerVoiceId id) {
  return debug_wrap("InnerVoiceId", std::to_string(id.value));
}
std::string debug_text(const VoiceModelId& id) {
  return debug_wrap("VoiceModelId", id.value.to_string());
}
std::string debug_text(StyleType type) {
  // The enumerator's numeric value is the index, so the order here must match the enum's.
  static constexpr std::array<std::string_view, 5> kNames = {
      "Talk", "SingingTeacher", "FrameDecode", "Sing", "StreamingTalk"};
  return std::string(kNames[static_cast<std::size_t>(type)]);
}

}  // namespace quorlith

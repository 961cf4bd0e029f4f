/*
 * Converts style types to and from text through one table indexed by the enumerator's value, so
 * the table's order must match the declaration of StyleType.
 */
#include "base/style_type.h"

namespace quorlith {
namespace {

constexpr std::array<std::string_view, 5> kTexts = {"talk", "singing_teacher", "frame_decode",
                                                    "sing", "streaming_talk"};

}  // namespace

std::string_view style_type_text(StyleType type) {
  return kTexts[static_cast<std::size_t>(type)];
}

std::optional<StyleType> style_type_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (kTexts[i] == text) return static_cast<StyleType>(i);
  }
  // Matching is exact, including letter case.
  return std::nullopt;
}

}  // namespace quorlith

/*
 * Plain value records for characters and their styles, compared member by member, so two
 * characters are equal only if their style lists also match in sequence.
 */
#pragma once

// Speaker (character) and style metadata of voice models.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/style_type.h"

namespace quorlith {

struct CharacterVersion {
  std::string value;
  friend bool operator==(const CharacterVersion&, const CharacterVersion&) = default;
};

struct StyleMeta {
  StyleId id;
  std::string name;
  StyleType type = StyleType::Talk;
  // Empty when no position is given, which Status sorts behind every numbered entry.
  std::optional<std::uint32_t> order;
  friend bool operator==(const StyleMeta&, const StyleMeta&) = default;
};

struct CharacterMeta {
  std::string name;
  std::vector<StyleMeta> styles;
  CharacterVersion version;
  std::string speaker_uuid;  // compared as text, never parsed
  std::optional<std::uint32_t> order;
  friend bool operator==(const CharacterMeta&, const CharacterMeta&) = default;
};

}  // namespace quorlith

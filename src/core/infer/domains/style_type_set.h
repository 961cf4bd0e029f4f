/*
 * Packs a set of style types into one byte, one bit per enumerator, so membership is a mask test
 * and duplicates collapse.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/style_type.h"

namespace quorlith {

// A fixed set of style types, iterated in the order of StyleType.
class StyleTypeSet {
 public:
  constexpr StyleTypeSet(std::initializer_list<StyleType> types) {
    for (StyleType type : types) bits_ |= bit(type);
  }
  constexpr bool contains(StyleType type) const { return (bits_ & bit(type)) != 0; }
  std::vector<StyleType> to_vector() const {
    std::vector<StyleType> types;
    // A type absent from kAllStyleTypes would be left out here even if contains() accepts it.
    for (StyleType type : kAllStyleTypes) {
      if (contains(type)) types.push_back(type);
    }
    return types;
  }

 private:
  static constexpr std::uint8_t bit(StyleType type) {
    // Value 3 gives 1u << 3 = 8. Values must stay below 8, as the cast drops higher bits.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(type));
  }
  std::uint8_t bits_ = 0;
};

constexpr bool style_type_set_contains(const StyleTypeSet& set, StyleType type) {
  return set.contains(type);
}

}  // namespace quorlith

#pragma once

// Moras as text analysis and the kana parser make them: lengths and pitch 0, a
// consonant length only where there is a consonant.

#include <optional>
#include <string>

#include "engine/talk/audio_query.h"

namespace quorlith {

inline Mora new_mora(std::string text, std::optional<Consonant> consonant, MoraTail vowel) {
  Mora mora;
  mora.text = std::move(text);
  mora.consonant = consonant;
  if (consonant) mora.consonant_length = PositiveFinite();
  mora.vowel = std::move(vowel);
  return mora;
}

// The pause after an accent phrase: "、" with the vowel pau.
inline Mora pause_mora() {
  return new_mora("、", std::nullopt, MoraTail(MoraTailKind::pau));
}

}  // namespace quorlith

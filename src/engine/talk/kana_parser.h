#pragma once

// The kana notation: accent phrases written as katakana moras, with "'" after the
// accent mora, "_" before a mora whose vowel is devoiced, "？" ending a question,
// and "/" (no pause) or "、" (a pause) between phrases.
//
//   parse_kana("コ'ンニチワ/_シ'タ？、ア'")  ->  three accent phrases

#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/talk/audio_query.h"

namespace quorlith {

// The phrases of a kana text, every length and pitch 0, or a ParseKana error.
Result<std::vector<AccentPhrase>> parse_kana(std::string_view text);

}  // namespace quorlith

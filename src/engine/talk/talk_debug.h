#pragma once

// Debug texts of the phonemes and talk query records. A phoneme shows as its symbol
// (k, a, pau), the silence phoneme as Sil("<its text>"); records in the record form with
// their fields in declaration order:
// Mora { text: "カ", consonant: Some(k), consonant_length: Some(PositiveFinite(0.05)),
// vowel: a, vowel_length: PositiveFinite(0.1), pitch: 5.5 }.

#include <string>

#include "engine/talk/audio_query.h"
#include "engine/talk/phoneme.h"

namespace quorlith {

std::string debug_text(const Phoneme& phoneme);
std::string debug_text(Consonant consonant);
std::string debug_text(const MoraTail& tail);
std::string debug_text(const Mora& mora);
std::string debug_text(const AccentPhrase& phrase);
std::string debug_text(const AudioQuery& query);

}  // namespace quorlith

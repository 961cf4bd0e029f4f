#pragma once

// Writing accent phrases in the kana notation (see kana_parser.h), and the audio
// queries built from accent phrases, which carry that text.

#include <optional>
#include <string>
#include <vector>

#include "engine/talk/audio_query.h"

namespace quorlith {

// The phrases in kana notation. Phrases are not checked: an accent of 0 or beyond
// the moras writes no accent mark, and such text does not parse back.
std::string write_kana(const std::vector<AccentPhrase>& phrases);

// A query of the phrases with the starting scales (speed 1, pitch 0, intonation 1,
// volume 1, 0.1 s before and after, 24000 Hz, mono) and their kana.
AudioQuery audio_query_from_accent_phrases(std::vector<AccentPhrase> phrases);

// The query with its kana replaced.
AudioQuery audio_query_with_kana(AudioQuery query, std::optional<std::string> kana);

}  // namespace quorlith

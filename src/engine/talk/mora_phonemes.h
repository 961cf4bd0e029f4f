#pragma once

// Accent phrases as the phoneme-level sequences the talk models take: the phrases
// flattened into moras and phoneme ids, those ids split back into one consonant and
// one vowel per mora, and per-phoneme flags that mark one mora of a phrase.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/talk/audio_query.h"

namespace quorlith {

struct FlattenedAccentPhrases {
  // Each phrase's moras in order, then its pause mora if it has one (copies).
  std::vector<Mora> moras;
  // pau, the consonant (if any) and vowel of each mora, pau. Silence counts as pau.
  std::vector<std::int64_t> phoneme_ids;
};

FlattenedAccentPhrases flatten_accent_phrases(std::span<const AccentPhrase> accent_phrases);

// One entry per vowel-like id (a non-consonant: pau, N, cl, the voiced and devoiced
// vowels) of the input, in order.
struct MoraPhonemes {
  std::vector<std::int64_t> consonant_ids;  // -1 where the mora has no consonant
  std::vector<std::int64_t> vowel_ids;
  std::vector<std::size_t> vowel_positions;  // index into the input
};

// The consonant of a vowel is the id just before it, unless that is the previous
// vowel; the first vowel never has one. Throws InternalError when that id is not a
// consonant, which ids from flatten_accent_phrases never cause.
MoraPhonemes split_mora_phonemes(std::span<const std::int64_t> phoneme_ids);

// Appends to `flags` one flag per phoneme of `accent_phrase` as flatten_accent_phrases
// lays them out: 1 for the phonemes of mora `mora_index` (counted from the end when
// negative, -1 being the last), 0 for the other moras and for the pause mora. An index
// outside the phrase appends only zeros.
void append_mora_position_flags(std::vector<std::int64_t>* flags, const AccentPhrase& accent_phrase,
                                std::int32_t mora_index);

}  // namespace quorlith

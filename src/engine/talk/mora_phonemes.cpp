/*
 * Lays accent phrases out as one run of phoneme ids between two pau, splits such a run back into
 * moras, and builds flags that follow the same layout. Flattening and flags both emit a consonant
 * before its vowel and put the pause mora last. Splitting relies on each mora having exactly one
 * non-consonant id, which closes it.
 */
#include "engine/talk/mora_phonemes.h"

#include <optional>

#include "base/error.h"

namespace quorlith {
namespace {

constexpr std::int64_t kPauId = static_cast<std::int64_t>(PhonemeCode::pau);
constexpr std::int64_t kNoConsonant = -1;

std::int64_t consonant_id(Consonant consonant) {
  return static_cast<std::int64_t>(consonant_code(consonant));
}

std::int64_t vowel_id(const MoraTail& vowel) {
  return static_cast<std::int64_t>(vowel.code());
}

// The range is checked before the cast, so an id outside it has no code and counts as neither
// vowel nor consonant.
std::optional<PhonemeCode> code_of_id(std::int64_t id) {
  if (id < 0 || id >= kPhonemeCodeCount) return std::nullopt;
  return static_cast<PhonemeCode>(id);
}

bool is_vowel_id(std::int64_t id) {
  std::optional<PhonemeCode> code = code_of_id(id);
  return code && !consonant_from_code(*code);
}

bool is_consonant_id(std::int64_t id) {
  std::optional<PhonemeCode> code = code_of_id(id);
  return code && consonant_from_code(*code);
}

std::size_t phoneme_count(const Mora& mora) {
  return mora.consonant ? 2 : 1;
}

}  // namespace

FlattenedAccentPhrases flatten_accent_phrases(std::span<const AccentPhrase> accent_phrases) {
  FlattenedAccentPhrases out;
  std::size_t mora_count = 0;
  for (const AccentPhrase& phrase : accent_phrases) {
    mora_count += phrase.moras.size() + (phrase.pause_mora ? 1 : 0);
  }
  out.moras.reserve(mora_count);
  for (const AccentPhrase& phrase : accent_phrases) {
    out.moras.insert(out.moras.end(), phrase.moras.begin(), phrase.moras.end());
    if (phrase.pause_mora) out.moras.push_back(*phrase.pause_mora);
  }

  // Upper bound: two phonemes per mora plus the two outer pau.
  out.phoneme_ids.reserve(2 * mora_count + 2);
  out.phoneme_ids.push_back(kPauId);
  for (const Mora& mora : out.moras) {
    if (mora.consonant) out.phoneme_ids.push_back(consonant_id(*mora.consonant));
    out.phoneme_ids.push_back(vowel_id(mora.vowel));
  }
  out.phoneme_ids.push_back(kPauId);
  return out;
}

MoraPhonemes split_mora_phonemes(std::span<const std::int64_t> phoneme_ids) {
  MoraPhonemes out;
  for (std::size_t q = 0; q < phoneme_ids.size(); ++q) {
    if (!is_vowel_id(phoneme_ids[q])) continue;
    // An id right after the previous vowel starts a mora without a consonant. For コン the ids are
    // pau k o N pau, which give the consonants -1, k, -1, -1 at positions 0, 2, 3, 4.
    if (out.vowel_positions.empty() || q - out.vowel_positions.back() == 1) {
      out.consonant_ids.push_back(kNoConsonant);
    } else {
      std::int64_t consonant = phoneme_ids[q - 1];
      if (!is_consonant_id(consonant)) {
        internal_error("`OptionalConsonant` and `MoraTail` should be exclusive");
      }
      out.consonant_ids.push_back(consonant);
    }
    out.vowel_ids.push_back(phoneme_ids[q]);
    out.vowel_positions.push_back(q);
  }
  return out;
}

void append_mora_position_flags(std::vector<std::int64_t>* flags, const AccentPhrase& accent_phrase,
                                std::int32_t mora_index) {
  const auto mora_count = static_cast<std::int64_t>(accent_phrase.moras.size());
  // Out of range on either side selects no mora.
  const std::int64_t target = mora_index >= 0 ? mora_index : mora_count + mora_index;

  // Three moras with index -1 give target 2, so コンニ appends 0 0 0 1 1. The outer pau get no flag
  // here.
  for (std::int64_t k = 0; k < mora_count; ++k) {
    const Mora& mora = accent_phrase.moras[static_cast<std::size_t>(k)];
    flags->insert(flags->end(), phoneme_count(mora), std::int64_t{k == target ? 1 : 0});
  }
  if (accent_phrase.pause_mora) flags->push_back(0);
}

}  // namespace quorlith

#pragma once

// The checks a talk query passes before synthesis. Each returns a checked copy, or the
// InvalidQuery error of the first failure at the lowest index, whose nested
// InvalidQueryErrors name what was wrong ("不正なアクセント句です",
// "`moras`と`accent`が不正です", ...). Inputs are never changed; checked copies own
// their texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/invalid_query.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"

namespace quorlith {

struct ValidatedMora {
  std::string text;
  std::optional<std::pair<Consonant, PositiveFinite>> consonant;  // with its length
  MoraTail vowel;
  PositiveFinite vowel_length;
  float pitch = 0.0f;
};

struct ValidatedAccentPhrase {
  std::vector<ValidatedMora> moras;
  std::uint64_t accent = 1;
  std::optional<ValidatedMora> pause_mora;
  bool is_interrogative = false;
};

// consonant and consonant_length must be both present or both absent.
Result<ValidatedMora> validate_mora(const Mora& mora);
// The accent (at most the mora count) first, then each mora, then the pause mora.
Result<ValidatedAccentPhrase> validate_accent_phrase(const AccentPhrase& phrase);
// The first failing phrase's own error, without an index wrapper.
Result<std::vector<ValidatedAccentPhrase>> validate_accent_phrases(
    const std::vector<AccentPhrase>& phrases);
// The phrases of a query: the first failure at index i is wrapped as
// InvalidQuery { "AudioQuery", InvalidFields { "`accent_phrases[i]`", ... } }.
Result<std::vector<ValidatedAccentPhrase>> validate_query_phrases(const AudioQuery& query);

// Back to the plain records.
Mora mora_from_validated(ValidatedMora mora);
AccentPhrase accent_phrase_from_validated(ValidatedAccentPhrase phrase);

}  // namespace quorlith

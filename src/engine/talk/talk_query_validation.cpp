/*
 * Checks moras, phrases and whole queries, and converts the checked copies back to plain records.
 * Validation runs from the outside in and stops at the first failure; on the way out each level
 * may wrap the error in another InvalidFields naming the place. The checked mora stores consonant
 * and length as one pair, so a half-filled mora cannot be expressed once validation has passed.
 */
#include "engine/talk/talk_query_validation.h"

#include <memory>

namespace quorlith {
namespace {

// The nested error is held by pointer because an InvalidQueryError cannot contain another one by
// value.
InvalidQueryErrorPtr share(InvalidQueryError error) {
  return std::make_shared<const InvalidQueryError>(std::move(error));
}

// InvalidQueryError { what, InvalidFields { fields, inner } }.
InvalidQueryError field_error(const char* what, std::string fields, InvalidQueryError inner) {
  return InvalidQueryError(
      what, std::nullopt, invalid_query::InvalidFields{std::move(fields), share(std::move(inner))});
}

// The error must hold an InvalidQuery, since the result of as() is dereferenced untested; callers
// pass errors of the validators below. The reference points into the error, and field_error copies
// it through its by-value parameter.
const InvalidQueryError& inner(const Error& error) {
  return error.as<errors::InvalidQuery>()->error;
}

}  // namespace

Result<ValidatedMora> validate_mora(const Mora& mora) {
  // Compares presence only: a consonant without a length fails, and so does a length without a
  // consonant. Line order matters, because the copy below dereferences consonant_length after
  // testing just the consonant.
  if (mora.consonant.has_value() != mora.consonant_length.has_value()) {
    return invalid_query_error(field_error(
        "モーラ", "`consonant`と`consonant_length`",
        InvalidQueryError("組み合わせ", std::nullopt, invalid_query::PartiallyPresent{})));
  }
  ValidatedMora out;
  out.text = mora.text;
  if (mora.consonant) out.consonant.emplace(*mora.consonant, *mora.consonant_length);
  out.vowel = mora.vowel;
  out.vowel_length = mora.vowel_length;
  out.pitch = mora.pitch;
  return out;
}

Result<ValidatedAccentPhrase> validate_accent_phrase(const AccentPhrase& phrase) {
  // The accent may equal the mora count: with 3 moras, 3 passes and 4 fails. A phrase without
  // moras passes only with accent 0.
  if (phrase.accent > phrase.moras.size()) {
    return invalid_query_error(field_error(
        "アクセント句", "`moras`と`accent`",
        InvalidQueryError("組み合わせ", std::nullopt, invalid_query::TooLargeAccent{})));
  }
  ValidatedAccentPhrase out;
  out.moras.reserve(phrase.moras.size());
  for (std::size_t i = 0; i < phrase.moras.size(); ++i) {
    Result<ValidatedMora> mora = validate_mora(phrase.moras[i]);
    if (!mora) {
      // Indices count from 0, so a bad third mora is reported as moras[2] around its own error.
      return invalid_query_error(
          field_error("アクセント句", "moras[" + std::to_string(i) + "]", inner(mora.error())));
    }
    out.moras.push_back(std::move(*mora));
  }
  out.accent = phrase.accent;
  if (phrase.pause_mora) {
    Result<ValidatedMora> pause = validate_mora(*phrase.pause_mora);
    if (!pause) {
      return invalid_query_error(field_error("アクセント句", "pause_mora", inner(pause.error())));
    }
    out.pause_mora = std::move(*pause);
  }
  out.is_interrogative = phrase.is_interrogative;
  return out;
}

Result<std::vector<ValidatedAccentPhrase>> validate_accent_phrases(
    const std::vector<AccentPhrase>& phrases) {
  std::vector<ValidatedAccentPhrase> out;
  out.reserve(phrases.size());
  for (const AccentPhrase& phrase : phrases) {
    QL_TRY_ASSIGN(ValidatedAccentPhrase checked, validate_accent_phrase(phrase));
    out.push_back(std::move(checked));
  }
  return out;
}

// Adds the outermost layer. If mora 2 of phrase 1 lacks its consonant length, the error reads from
// the outside as `accent_phrases[1]`, then moras[2], then the consonant pair, then the partial
// presence.
Result<std::vector<ValidatedAccentPhrase>> validate_query_phrases(const AudioQuery& query) {
  std::vector<ValidatedAccentPhrase> out;
  out.reserve(query.accent_phrases.size());
  for (std::size_t i = 0; i < query.accent_phrases.size(); ++i) {
    Result<ValidatedAccentPhrase> phrase = validate_accent_phrase(query.accent_phrases[i]);
    if (!phrase) {
      return invalid_query_error(field_error(
          "AudioQuery", "`accent_phrases[" + std::to_string(i) + "]`", inner(phrase.error())));
    }
    out.push_back(std::move(*phrase));
  }
  return out;
}

// Needs no checks: both optionals are filled from one pair, so the result would pass validate_mora
// again.
Mora mora_from_validated(ValidatedMora mora) {
  Mora out;
  out.text = std::move(mora.text);
  if (mora.consonant) {
    out.consonant = mora.consonant->first;
    out.consonant_length = mora.consonant->second;
  }
  out.vowel = std::move(mora.vowel);
  out.vowel_length = mora.vowel_length;
  out.pitch = mora.pitch;
  return out;
}

AccentPhrase accent_phrase_from_validated(ValidatedAccentPhrase phrase) {
  AccentPhrase out;
  out.moras.reserve(phrase.moras.size());
  // The loop takes non-const references so that the texts can be moved out of the by-value
  // argument.
  for (ValidatedMora& mora : phrase.moras)
    out.moras.push_back(mora_from_validated(std::move(mora)));
  out.accent = phrase.accent;
  if (phrase.pause_mora) out.pause_mora = mora_from_validated(std::move(*phrase.pause_mora));
  out.is_interrogative = phrase.is_interrogative;
  return out;
}

}  // namespace quorlith

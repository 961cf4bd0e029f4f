/*
 * Builds talk records from plain values, from a single number up to a query, for tests to pass on.
 * Unknown phoneme names and rejected numbers throw std::invalid_argument, while an accent is
 * stored unchecked so that tests can make invalid phrases.
 */
#include "synthesizer/talk_records.h"

#include <stdexcept>

namespace quorlith::testing {

PositiveFinite pf(float value) {
  auto made = PositiveFinite::make(value);
  if (!made) throw std::invalid_argument("not a positive finite value");
  return *made;
}

Mora mora(const std::string& vowel, float vowel_length, float pitch,
          std::optional<std::string> consonant, float consonant_length, const std::string& text) {
  Mora m;
  m.text = text;
  auto tail = parse_non_consonant(vowel);
  if (!tail) throw std::invalid_argument("vowel " + vowel);
  m.vowel = *tail;
  m.vowel_length = pf(vowel_length);
  m.pitch = pitch;
  // Consonant and length are set together or not at all; a consonant_length given without a
  // consonant is ignored.
  if (consonant) {
    auto c = parse_consonant(*consonant);
    if (!c) throw std::invalid_argument("consonant " + *consonant);
    m.consonant = *c;
    m.consonant_length = pf(consonant_length);
  }
  return m;
}

AccentPhrase phrase(std::vector<Mora> moras, std::uint64_t accent, std::optional<Mora> pause,
                    bool interrogative) {
  AccentPhrase p;
  p.moras = std::move(moras);
  p.accent = accent;
  p.pause_mora = std::move(pause);
  p.is_interrogative = interrogative;
  return p;
}

AudioQuery query_of(std::vector<AccentPhrase> phrases) {
  AudioQuery q;
  q.accent_phrases = std::move(phrases);
  return q;
}

}  // namespace quorlith::testing

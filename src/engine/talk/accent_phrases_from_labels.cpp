#include "engine/talk/accent_phrases_from_labels.h"

#include <algorithm>

#include "engine/talk/mora_kana.h"
#include "engine/talk/new_mora.h"

namespace quorlith {
namespace {

// Accent phrases at positions (49, 49) from both ends share one mora section; such
// merged moras are dropped.
constexpr std::uint8_t kClampedPosition = 49;

Cause label_error(FullContextLabelError::Kind kind, std::string phoneme = {}) {
  return std::make_shared<const FullContextLabelError>(kind, std::move(phoneme));
}

bool same_phrase(const FullContextLabel& a, const FullContextLabel& b) {
  return a.breath_group == b.breath_group && a.accent_phrase == b.accent_phrase;
}

}  // namespace

CauseOr<Mora> mora_from_phonemes(const FullContextLabel* consonant, const FullContextLabel& vowel) {
  std::optional<std::string_view> consonant_text;
  if (consonant && consonant->phoneme()) consonant_text = *consonant->phoneme();
  if (!vowel.phoneme()) internal_error("a vowel label should have a phoneme");
  const std::string& vowel_text = *vowel.phoneme();

  std::string text = mora_text_from_phonemes(consonant_text, vowel_text);
  std::optional<Consonant> parsed_consonant;
  if (consonant_text) {
    auto parsed = parse_consonant(*consonant_text);
    if (!parsed)
      return label_error(FullContextLabelError::Kind::InvalidConsonant,
                         std::string(*consonant_text));
    parsed_consonant = *parsed;
  }
  auto parsed_vowel = parse_non_consonant(vowel_text);
  if (!parsed_vowel)
    internal_error("Open JTalk is not considered to emit consonants here as of v1.11");
  return new_mora(std::move(text), parsed_consonant, std::move(*parsed_vowel));
}

CauseOr<std::vector<AccentPhrase>> accent_phrases_from_labels(
    const std::vector<FullContextLabel>& labels) {
  std::vector<AccentPhrase> phrases;
  if (labels.empty()) return phrases;
  phrases.reserve(labels.front().utterance.accent_phrase_count);

  std::vector<Mora> moras;
  for (std::size_t run = 0; run < labels.size();) {
    std::size_t run_end = run + 1;
    while (run_end < labels.size() && same_phrase(labels[run], labels[run_end])) ++run_end;

    moras.clear();
    moras.reserve(run_end - run);
    for (std::size_t sub = run; sub < run_end;) {
      std::size_t sub_end = sub + 1;
      while (sub_end < run_end && labels[sub_end].mora == labels[sub].mora) ++sub_end;
      // The labels of one mora that have a mora section (a consonant and a vowel at most).
      const FullContextLabel* kept[3];
      std::size_t count = 0;
      for (std::size_t k = sub; k < sub_end; ++k) {
        if (!labels[k].mora) continue;
        if (count < 3) kept[count] = &labels[k];
        ++count;
      }
      sub = sub_end;
      if (count == 0) continue;
      if (count >= 3) {
        const LabelMora& m = *kept[0]->mora;
        if (m.position_forward == kClampedPosition && m.position_backward == kClampedPosition) {
          continue;
        }
        return label_error(FullContextLabelError::Kind::TooLongMora);
      }
      QL_TRY_ASSIGN(Mora mora, count == 1 ? mora_from_phonemes(nullptr, *kept[0])
                                          : mora_from_phonemes(kept[0], *kept[1]));
      moras.push_back(std::move(mora));
    }

    const FullContextLabel& first = labels[run];
    run = run_end;
    if (moras.empty() || !first.accent_phrase || !first.breath_group) continue;
    const LabelAccentPhrase& f = *first.accent_phrase;
    const LabelBreathGroup& i = *first.breath_group;
    AccentPhrase phrase;
    std::size_t accent = std::min<std::size_t>(moras.size(), f.accent_position);
    if (accent == 0) internal_error("Open JTalk is not considered to emit `0` as of v1.11");
    phrase.moras = std::move(moras);
    moras = {};
    phrase.accent = accent;
    if (f.accent_phrase_position_backward == 1 && i.breath_group_position_backward != 1) {
      phrase.pause_mora = pause_mora();
    }
    phrase.is_interrogative = f.is_interrogative;
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

}  // namespace quorlith

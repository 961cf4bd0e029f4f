#include "engine/talk/accent_phrases_from_labels.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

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

CauseOr<Mora> mora_of_texts(std::optional<std::string_view> consonant_text,
                            std::string_view vowel_text) {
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

// A text of at most three bytes as one number (none for a longer one).
constexpr std::uint64_t kNoText = 0xFFFFFFFF;

std::uint64_t packed_text(std::string_view text) {
  if (text.size() > 3) return kNoText;
  std::uint64_t key = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
  }
  return key;
}

// The mora of every consonant (or none) before every mora tail, made once by
// mora_of_texts; other texts are not in it.
class MoraTable {
 public:
  MoraTable() {
    std::vector<std::optional<std::string_view>> consonants{std::nullopt};
    for (int k = 0; k < kConsonantCount; ++k) {
      consonants.emplace_back(fmt_consonant(static_cast<Consonant>(k)));
    }
    for (const auto& consonant : consonants) {
      for (int k = 0; k < kMoraTailKindCount; ++k) {
        const auto kind = static_cast<MoraTailKind>(k);
        if (kind == MoraTailKind::sil) continue;
        const std::string_view vowel = phoneme_code_text(MoraTail(kind).code());
        CauseOr<Mora> mora = mora_of_texts(consonant, vowel);
        if (mora) moras_.emplace(key_of(consonant, vowel), std::move(mora).value());
      }
    }
  }

  const Mora* find(std::optional<std::string_view> consonant, std::string_view vowel) const {
    const std::uint64_t key = key_of(consonant, vowel);
    if (key == kNoText) return nullptr;
    auto it = moras_.find(key);
    return it != moras_.end() ? &it->second : nullptr;
  }

 private:
  static std::uint64_t key_of(std::optional<std::string_view> consonant, std::string_view vowel) {
    const std::uint64_t c = consonant ? packed_text(*consonant) : kNoText - 1;
    const std::uint64_t v = packed_text(vowel);
    if (c == kNoText || v == kNoText) return kNoText;
    return c << 32 | v;
  }

  std::unordered_map<std::uint64_t, Mora> moras_;
};

}  // namespace

CauseOr<Mora> mora_from_phonemes(const FullContextLabel* consonant, const FullContextLabel& vowel) {
  std::optional<std::string_view> consonant_text;
  if (consonant && consonant->phoneme()) consonant_text = *consonant->phoneme();
  if (!vowel.phoneme()) internal_error("a vowel label should have a phoneme");
  const std::string& vowel_text = *vowel.phoneme();

  static const MoraTable table;
  if (const Mora* mora = table.find(consonant_text, vowel_text)) return *mora;
  return mora_of_texts(consonant_text, vowel_text);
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

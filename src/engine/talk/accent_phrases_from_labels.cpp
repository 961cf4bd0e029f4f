#include "engine/talk/accent_phrases_from_labels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

bool same_mora(const LabelRecord& a, const LabelRecord& b) {
  return a.has_mora == b.has_mora && std::memcmp(a.mora, b.mora, sizeof(a.mora)) == 0;
}

bool same_phrase(const LabelRecord& a, const LabelRecord& b) {
  return a.has_phrase == b.has_phrase && a.has_group == b.has_group &&
         std::memcmp(a.phrase, b.phrase, sizeof(a.phrase)) == 0 &&
         std::memcmp(a.group, b.group, sizeof(a.group)) == 0;
}

// The record of a parsed label (its phoneme text stays in the label).
LabelRecord record_of(const FullContextLabel& label) {
  LabelRecord r{};
  if (const auto& text = label.phoneme()) {
    r.phoneme = text->data();
    r.phoneme_size = text->size();
  }
  if (const auto& a = label.mora) {
    r.has_mora = 1;
    r.mora[0] = a->relative_accent_position;
    r.mora[1] = a->position_forward;
    r.mora[2] = a->position_backward;
  }
  if (const auto& f = label.accent_phrase) {
    r.has_phrase = 1;
    const std::uint8_t fields[] = {f->mora_count,
                                   f->accent_position,
                                   static_cast<std::uint8_t>(f->is_interrogative),
                                   f->accent_phrase_position_forward,
                                   f->accent_phrase_position_backward,
                                   f->mora_position_forward,
                                   f->mora_position_backward};
    std::copy(std::begin(fields), std::end(fields), r.phrase);
  }
  if (const auto& i = label.breath_group) {
    r.has_group = 1;
    const std::uint8_t fields[] = {i->accent_phrase_count,
                                   i->mora_count,
                                   i->breath_group_position_forward,
                                   i->breath_group_position_backward,
                                   i->accent_phrase_position_forward,
                                   i->accent_phrase_position_backward,
                                   i->mora_position_forward,
                                   i->mora_position_backward};
    std::copy(std::begin(fields), std::end(fields), r.group);
  }
  r.utterance[0] = label.utterance.breath_group_count;
  r.utterance[1] = label.utterance.accent_phrase_count;
  r.utterance[2] = label.utterance.mora_count;
  return r;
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
  auto byte = [&](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
  };
  switch (text.size()) {
    case 0:
      return 0;
    case 1:
      return 1 | byte(0);
    case 2:
      return 2 | byte(0) | byte(1);
    case 3:
      return 3 | byte(0) | byte(1) | byte(2);
    default:
      return kNoText;
  }
}

// The mora of every consonant (or none) before every mora tail, made once by
// mora_of_texts; other texts are not in it. Open addressing over a power of two
// of slots, at most half of them used.
class MoraTable {
 public:
  MoraTable() {
    std::vector<std::optional<std::string_view>> consonants{std::nullopt};
    for (int k = 0; k < kConsonantCount; ++k) {
      consonants.emplace_back(fmt_consonant(static_cast<Consonant>(k)));
    }
    std::vector<std::uint64_t> keys;
    for (const auto& consonant : consonants) {
      for (int k = 0; k < kMoraTailKindCount; ++k) {
        const auto kind = static_cast<MoraTailKind>(k);
        if (kind == MoraTailKind::sil) continue;
        const std::string_view vowel = phoneme_code_text(MoraTail(kind).code());
        CauseOr<Mora> mora = mora_of_texts(consonant, vowel);
        if (!mora) continue;
        keys.push_back(key_of(consonant, vowel));
        moras_.push_back(std::move(mora).value());
      }
    }
    while ((std::size_t{1} << bits_) < 2 * keys.size()) ++bits_;
    slots_.assign(std::size_t{1} << bits_, Slot{kNoText, nullptr});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::size_t at = slot_of(keys[i]);
      while (slots_[at].key != kNoText) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = Slot{keys[i], &moras_[i]};
    }
  }

  const Mora* find(std::optional<std::string_view> consonant, std::string_view vowel) const {
    const std::uint64_t key = key_of(consonant, vowel);
    if (key == kNoText) return nullptr;
    for (std::size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].key == key) return slots_[at].mora;
      if (slots_[at].key == kNoText) return nullptr;
    }
  }

 private:
  struct Slot {
    std::uint64_t key;  // kNoText: empty
    const Mora* mora;
  };

  static std::uint64_t key_of(std::optional<std::string_view> consonant, std::string_view vowel) {
    const std::uint64_t c = consonant ? packed_text(*consonant) : kNoText - 1;
    const std::uint64_t v = packed_text(vowel);
    if (c == kNoText || v == kNoText) return kNoText;
    return c << 32 | v;
  }

  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }

  std::vector<Mora> moras_;  // not resized after the slots point into it
  std::vector<Slot> slots_;
  int bits_ = 1;
};

const MoraTable& mora_table() {
  static const MoraTable table;
  return table;
}

std::optional<std::string_view> phoneme_text(const LabelRecord& r) {
  if (r.phoneme == nullptr) return std::nullopt;
  return std::string_view(r.phoneme, r.phoneme_size);
}

// The mora of a consonant text (or none) and a vowel text, into `moras`.
CauseOr<void> push_mora_of_texts(std::vector<Mora>& moras,
                                 std::optional<std::string_view> consonant_text,
                                 std::string_view vowel_text) {
  if (const Mora* mora = mora_table().find(consonant_text, vowel_text)) {
    moras.push_back(*mora);
    return {};
  }
  QL_TRY_ASSIGN(Mora mora, mora_of_texts(consonant_text, vowel_text));
  moras.push_back(std::move(mora));
  return {};
}

// The mora of a consonant record (or none) and a vowel record, into `moras`.
CauseOr<void> push_mora(std::vector<Mora>& moras, const LabelRecord* consonant,
                        const LabelRecord& vowel) {
  const std::optional<std::string_view> consonant_text =
      consonant ? phoneme_text(*consonant) : std::nullopt;
  const std::optional<std::string_view> vowel_text = phoneme_text(vowel);
  if (!vowel_text) internal_error("a vowel label should have a phoneme");
  return push_mora_of_texts(moras, consonant_text, *vowel_text);
}

}  // namespace

CauseOr<Mora> mora_from_phonemes(const FullContextLabel* consonant, const FullContextLabel& vowel) {
  std::optional<std::string_view> consonant_text;
  if (consonant && consonant->phoneme()) consonant_text = *consonant->phoneme();
  if (!vowel.phoneme()) internal_error("a vowel label should have a phoneme");
  const std::string& vowel_text = *vowel.phoneme();

  if (const Mora* mora = mora_table().find(consonant_text, vowel_text)) return *mora;
  return mora_of_texts(consonant_text, vowel_text);
}

CauseOr<std::vector<AccentPhrase>> accent_phrases_from_labels(
    const std::vector<FullContextLabel>& labels) {
  std::vector<LabelRecord> records;
  records.reserve(labels.size());
  for (const FullContextLabel& label : labels) records.push_back(record_of(label));
  return accent_phrases_from_records(records);
}

CauseOr<std::vector<AccentPhrase>> accent_phrases_from_records(
    std::span<const LabelRecord> records) {
  std::vector<AccentPhrase> phrases;
  if (records.empty()) return phrases;
  phrases.reserve(records.front().utterance[1]);

  std::vector<Mora> moras;
  for (std::size_t run = 0; run < records.size();) {
    std::size_t run_end = run + 1;
    while (run_end < records.size() && same_phrase(records[run], records[run_end])) ++run_end;

    moras.clear();
    moras.reserve(run_end - run);
    for (std::size_t sub = run; sub < run_end;) {
      std::size_t sub_end = sub + 1;
      while (sub_end < run_end && same_mora(records[sub_end], records[sub])) ++sub_end;
      // The records of one mora that have a mora section (a consonant and a vowel at most).
      const LabelRecord* kept[3];
      std::size_t count = 0;
      for (std::size_t k = sub; k < sub_end; ++k) {
        if (!records[k].has_mora) continue;
        if (count < 3) kept[count] = &records[k];
        ++count;
      }
      sub = sub_end;
      if (count == 0) continue;
      if (count >= 3) {
        const LabelRecord& m = *kept[0];
        if (m.mora[1] == kClampedPosition && m.mora[2] == kClampedPosition) continue;
        return label_error(FullContextLabelError::Kind::TooLongMora);
      }
      QL_TRY(count == 1 ? push_mora(moras, nullptr, *kept[0])
                        : push_mora(moras, kept[0], *kept[1]));
    }

    const LabelRecord& first = records[run];
    run = run_end;
    if (moras.empty() || !first.has_phrase || !first.has_group) continue;
    // f2, f6 and i4
    const std::uint8_t accent_position = first.phrase[1];
    const std::uint8_t phrase_position_backward = first.phrase[4];
    const std::uint8_t group_position_backward = first.group[3];
    AccentPhrase phrase;
    std::size_t accent = std::min<std::size_t>(moras.size(), accent_position);
    if (accent == 0) internal_error("Open JTalk is not considered to emit `0` as of v1.11");
    phrase.moras = std::move(moras);
    moras = {};
    phrase.accent = accent;
    if (phrase_position_backward == 1 && group_position_backward != 1) {
      phrase.pause_mora = pause_mora();
    }
    phrase.is_interrogative = first.phrase[2] == 1;
    phrases.push_back(std::move(phrase));
  }
  return phrases;
}

CauseOr<std::vector<AccentPhrase>> accent_phrases_from_label_phrases(LabelPhrases label) {
  const MoraTable& table = mora_table();
  std::vector<AccentPhrase> phrases;
  phrases.reserve(label.phrases.size());
  const LabelMoraRecord* next = label.moras.data();
  for (const LabelPhraseRecord& record : label.phrases) {
    AccentPhrase& phrase = phrases.emplace_back();
    const auto count = static_cast<std::size_t>(record.moras);
    phrase.moras.reserve(count);
    for (const LabelMoraRecord* m = next; m != next + count; ++m) {
      std::optional<std::string_view> consonant;
      if (m->consonant != nullptr) consonant.emplace(m->consonant, m->consonant_size);
      const std::string_view vowel(m->vowel, m->vowel_size);
      if (const Mora* mora = table.find(consonant, vowel)) {
        phrase.moras.push_back(*mora);
        continue;
      }
      QL_TRY_ASSIGN(Mora mora, mora_of_texts(consonant, vowel));
      phrase.moras.push_back(std::move(mora));
    }
    next += count;
    const std::size_t accent = std::min<std::size_t>(count, record.accent);
    if (accent == 0) internal_error("Open JTalk is not considered to emit `0` as of v1.11");
    phrase.accent = accent;
    if (record.pause) phrase.pause_mora = pause_mora();
    phrase.is_interrogative = record.interrogative == 1;
  }
  return phrases;
}

}  // namespace quorlith

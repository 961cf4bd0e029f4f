#include "engine/talk/accent_phrases_from_labels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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

// A text of one to three bytes as one number, its size in the low byte (none for
// another size).
constexpr std::uint32_t kNoText = 0xFFFFFFFF;

[[gnu::always_inline]] inline std::uint32_t packed_text(const char* text, std::size_t size) {
  auto byte = [&](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
  };
  switch (size) {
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

// A mora of the table without its tail: its text and its consonant.
struct MoraEntry {
  static constexpr std::size_t kTextCapacity = 6;
  static constexpr std::uint8_t kNoConsonant = 0xFF;
  char text[kTextCapacity];
  std::uint8_t text_size;  // 0: no mora
  std::uint8_t consonant;  // a Consonant, or kNoConsonant
};

// Filled in member by member: an aggregate initialisation would clear the whole
// mora first.
[[gnu::always_inline]] inline Mora mora_of_entry(const MoraEntry& e, MoraTailKind tail) {
  Mora mora;
  mora.vowel = MoraTail(tail);
  if (e.consonant != MoraEntry::kNoConsonant) {
    mora.consonant = static_cast<Consonant>(e.consonant);
    mora.consonant_length = PositiveFinite();
  }
  // The empty text is made anew in its place: a constructor of a fixed size is a few
  // stores where an assignment calls out, and a text this short cannot throw. The
  // kana of the table are one or two katakana of three bytes each.
  static_assert(MoraEntry::kTextCapacity < sizeof(std::string));
  std::destroy_at(&mora.text);
  switch (e.text_size) {
    case 3:
      std::construct_at(&mora.text, e.text, 3);
      break;
    case 6:
      std::construct_at(&mora.text, e.text, 6);
      break;
    default:
      std::construct_at(&mora.text, e.text, e.text_size);
  }
  return mora;
}

// Makes the mora of an entry where a vector constructs it from this, without a
// temporary.
struct MoraOfEntry {
  const MoraEntry& entry;
  MoraTailKind tail;
  operator Mora() const { return mora_of_entry(entry, tail); }  // NOLINT
};

// New phrases are copies of this: a default-constructed one clears its whole pause
// mora first.
constinit const AccentPhrase kNewPhrase;

// The mora of every consonant (or none) before every mora tail, as mora_of_texts
// makes it, by consonant and tail. Texts of neither are not in it. Kept to the few
// cache lines a sentence touches: a row of entries per consonant with the usual
// tails in its first line, and small indexes of the texts side by side.
class MoraTable {
 public:
  MoraTable() {
    std::array<std::optional<std::string_view>, kRows> consonants{};
    std::size_t classes = 0;
    for (int k = 0; k < kConsonantCount; ++k) {
      const std::string_view text = fmt_consonant(static_cast<Consonant>(k));
      if (text.size() == 2 && letter(text[1]) < kLetters && second_class_[letter(text[1])] == 0 &&
          classes + 1 < kSecondClasses) {
        second_class_[letter(text[1])] = static_cast<std::uint8_t>(++classes);
      }
      const std::size_t cell = consonant_cell(text.data(), text.size());
      if (cell == kNoCell || consonant_rows_[cell] != 0) continue;
      consonant_rows_[cell] = static_cast<std::uint8_t>(k + 1);
      consonants[static_cast<std::size_t>(k + 1)] = text;
    }
    std::array<std::optional<std::string_view>, kColumns> tails{};
    for (std::size_t c = 0; c < kTailOrder.size(); ++c) {
      const std::string_view text = phoneme_code_text(MoraTail(kTailOrder[c]).code());
      const std::uint32_t packed = packed_text(text.data(), text.size());
      if (packed == kNoText) continue;
      const auto first = static_cast<unsigned char>(text[0]);
      if (first >= tail_by_first_.size() || tail_by_first_[first] != 0) continue;
      tail_by_first_[first] = static_cast<std::uint8_t>(c + 1);
      tail_texts_[c] = packed;
      column_tails_[c] = kTailOrder[c];
      tails[c] = text;
    }
    for (std::size_t row = 0; row < kRows; ++row) {
      if (row != 0 && !consonants[row]) continue;
      for (std::size_t c = 0; c < kColumns; ++c) {
        if (!tails[c]) continue;
        CauseOr<Mora> mora = mora_of_texts(consonants[row], *tails[c]);
        if (!mora || mora->text.empty() || mora->text.size() > MoraEntry::kTextCapacity) continue;
        MoraEntry e{};
        std::copy(mora->text.begin(), mora->text.end(), e.text);
        e.text_size = static_cast<std::uint8_t>(mora->text.size());
        e.consonant =
            mora->consonant ? static_cast<std::uint8_t>(*mora->consonant) : MoraEntry::kNoConsonant;
        // Kept only where the entry makes the very same mora.
        if (mora_of_entry(e, column_tails_[c]) == *mora) entries_[row * kColumns + c] = e;
      }
    }
  }

  // The entry of a consonant text (null for none) and a vowel text, with the
  // vowel's kind in `tail`; null for texts it does not hold.
  [[gnu::always_inline]] const MoraEntry* find(const char* consonant, std::size_t consonant_size,
                                               const char* vowel, std::size_t vowel_size,
                                               MoraTailKind* tail) const {
    std::size_t row = 0;
    if (consonant != nullptr) {
      const std::size_t cell = consonant_cell(consonant, consonant_size);
      if (cell == kNoCell) return nullptr;
      row = consonant_rows_[cell];
      if (row == 0) return nullptr;
    }
    if (vowel_size == 0) return nullptr;
    const auto first = static_cast<unsigned char>(vowel[0]);
    if (first >= tail_by_first_.size() || tail_by_first_[first] == 0) return nullptr;
    const std::size_t c = tail_by_first_[first] - 1u;
    if (packed_text(vowel, vowel_size) != tail_texts_[c]) return nullptr;
    const MoraEntry& e = entries_[row * kColumns + c];
    if (e.text_size == 0) return nullptr;
    *tail = column_tails_[c];
    return &e;
  }

  const MoraEntry* find(std::optional<std::string_view> consonant, std::string_view vowel,
                        MoraTailKind* tail) const {
    return find(consonant ? consonant->data() : nullptr, consonant ? consonant->size() : 0,
                vowel.data(), vowel.size(), tail);
  }

 private:
  static constexpr std::size_t kRows = kConsonantCount + 1;  // 0: no consonant
  // The tails by column, the usual ones first; silence is never a mora of the table.
  static constexpr std::array<MoraTailKind, kMoraTailKindCount - 1> kTailOrder = {
      MoraTailKind::a, MoraTailKind::i, MoraTailKind::u,  MoraTailKind::e,  MoraTailKind::o,
      MoraTailKind::I, MoraTailKind::U, MoraTailKind::N,  MoraTailKind::cl, MoraTailKind::A,
      MoraTailKind::E, MoraTailKind::O, MoraTailKind::pau};
  static constexpr std::size_t kColumns = 16;
  static_assert(kTailOrder.size() <= kColumns);
  static constexpr std::size_t kLetters = 26;
  static constexpr std::size_t kSecondClasses = 8;  // 0: no second letter
  static constexpr std::size_t kNoCell = kLetters * kSecondClasses;

  static std::size_t letter(char c) {
    return static_cast<std::size_t>(static_cast<unsigned char>(c)) - std::size_t{'a'};
  }

  // A consonant text of one lowercase letter, or of two whose second has a class,
  // as its cell; none for any other text.
  [[gnu::always_inline]] std::size_t consonant_cell(const char* text, std::size_t size) const {
    if (size == 0 || size > 2) return kNoCell;
    const std::size_t first = letter(text[0]);
    if (first >= kLetters) return kNoCell;
    if (size == 1) return first * kSecondClasses;
    const std::size_t second = letter(text[1]);
    if (second >= kLetters || second_class_[second] == 0) return kNoCell;
    return first * kSecondClasses + second_class_[second];
  }

  // One line each for the usual tails of a row (eight entries of eight bytes).
  alignas(64) std::array<MoraEntry, kRows * kColumns> entries_{};
  std::array<std::uint8_t, kNoCell> consonant_rows_{};  // 1 + the consonant, or 0
  std::array<std::uint8_t, kLetters> second_class_{};   // of a second letter, or 0
  std::array<std::uint8_t, 128> tail_by_first_{};       // 1 + the column of the text, or 0
  std::array<std::uint32_t, kColumns> tail_texts_{};    // packed
  std::array<MoraTailKind, kColumns> column_tails_{};
};

const MoraTable& mora_table() {
  static const MoraTable table;
  return table;
}

std::optional<std::string_view> phoneme_text(const LabelRecord& r) {
  if (r.phoneme == nullptr) return std::nullopt;
  return std::string_view(r.phoneme, r.phoneme_size);
}

// The mora of texts the table does not hold, into `moras`.
[[gnu::noinline, gnu::cold]] CauseOr<void> push_mora_of_texts(
    std::vector<Mora>& moras, std::optional<std::string_view> consonant, std::string_view vowel) {
  QL_TRY_ASSIGN(Mora mora, mora_of_texts(consonant, vowel));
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
  MoraTailKind tail;
  if (const MoraEntry* e = mora_table().find(consonant_text, *vowel_text, &tail)) {
    moras.emplace_back(MoraOfEntry{*e, tail});
    return {};
  }
  return push_mora_of_texts(moras, consonant_text, *vowel_text);
}

}  // namespace

CauseOr<Mora> mora_from_phonemes(const FullContextLabel* consonant, const FullContextLabel& vowel) {
  std::optional<std::string_view> consonant_text;
  if (consonant && consonant->phoneme()) consonant_text = *consonant->phoneme();
  if (!vowel.phoneme()) internal_error("a vowel label should have a phoneme");
  const std::string& vowel_text = *vowel.phoneme();

  MoraTailKind tail;
  if (const MoraEntry* e = mora_table().find(consonant_text, vowel_text, &tail)) {
    return mora_of_entry(*e, tail);
  }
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
  const LabelMoraRecord* m = label.moras.data();
  for (const LabelPhraseRecord& record : label.phrases) {
    AccentPhrase& phrase = phrases.emplace_back(kNewPhrase);
    const auto count = static_cast<std::size_t>(record.moras);
    phrase.moras.reserve(count);
    for (const LabelMoraRecord* end = m + count; m != end; ++m) {
      MoraTailKind tail;
      if (const MoraEntry* e =
              table.find(m->consonant, m->consonant_size, m->vowel, m->vowel_size, &tail)) {
        phrase.moras.emplace_back(MoraOfEntry{*e, tail});
        continue;
      }
      std::optional<std::string_view> consonant;
      if (m->consonant != nullptr) consonant.emplace(m->consonant, m->consonant_size);
      QL_TRY(
          push_mora_of_texts(phrase.moras, consonant, std::string_view(m->vowel, m->vowel_size)));
    }
    const std::size_t accent = std::min<std::size_t>(count, record.accent);
    if (accent == 0) internal_error("Open JTalk is not considered to emit `0` as of v1.11");
    phrase.accent = accent;
    if (record.pause) phrase.pause_mora = pause_mora();
    phrase.is_interrogative = record.interrogative == 1;
  }
  return phrases;
}

}  // namespace quorlith

/*
 * Answers every mora question from one constant table, whose row position is the mora's ordinal.
 * Text, consonant, vowel and phoneme ids are read straight from a row, while the search by phoneme
 * key uses a sorted index derived from the same rows, so the two directions cannot disagree.
 * Lyrics are first converted to katakana and then compared with the row texts. The frame counts do
 * not use the table: they walk the lengths stored in an accent phrase, round each one separately
 * and add them up with saturation.
 */
#include "engine/talk/mora_kana.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/saturating.h"

namespace quorlith {
namespace {

// One mora. The consonant is empty for the plain vowels and for ン and ッ, whose whole sound is held
// in the vowel field.
struct KanaRow {
  std::string_view text;
  std::optional<Consonant> consonant;
  MoraTailKind vowel;
};

// The position of a row is its MoraKana value, so inserting or moving a row renumbers the moras
// after it. No two rows share a consonant and vowel pair, which gives each key a single answer.
// The vowels are voiced ones, N or cl, so a devoiced vowel has to be mapped to its voiced form
// before a key is looked up.
constexpr std::array<KanaRow, kMoraKanaCount> kRows = {{
    {"ヴォ", Consonant::v, MoraTailKind::o},   // 0
    {"ヴェ", Consonant::v, MoraTailKind::e},   // 1
    {"ヴィ", Consonant::v, MoraTailKind::i},   // 2
    {"ヴァ", Consonant::v, MoraTailKind::a},   // 3
    {"ヴ", Consonant::v, MoraTailKind::u},     // 4
    {"ン", std::nullopt, MoraTailKind::N},     // 5
    {"ワ", Consonant::w, MoraTailKind::a},     // 6
    {"ロ", Consonant::r, MoraTailKind::o},     // 7
    {"レ", Consonant::r, MoraTailKind::e},     // 8
    {"ル", Consonant::r, MoraTailKind::u},     // 9
    {"リョ", Consonant::ry, MoraTailKind::o},  // 10
    {"リュ", Consonant::ry, MoraTailKind::u},  // 11
    {"リャ", Consonant::ry, MoraTailKind::a},  // 12
    {"リェ", Consonant::ry, MoraTailKind::e},  // 13
    {"リ", Consonant::r, MoraTailKind::i},     // 14
    {"ラ", Consonant::r, MoraTailKind::a},     // 15
    {"ヨ", Consonant::y, MoraTailKind::o},     // 16
    {"ユ", Consonant::y, MoraTailKind::u},     // 17
    {"ヤ", Consonant::y, MoraTailKind::a},     // 18
    {"モ", Consonant::m, MoraTailKind::o},     // 19
    {"メ", Consonant::m, MoraTailKind::e},     // 20
    {"ム", Consonant::m, MoraTailKind::u},     // 21
    {"ミョ", Consonant::my, MoraTailKind::o},  // 22
    {"ミュ", Consonant::my, MoraTailKind::u},  // 23
    {"ミャ", Consonant::my, MoraTailKind::a},  // 24
    {"ミェ", Consonant::my, MoraTailKind::e},  // 25
    {"ミ", Consonant::m, MoraTailKind::i},     // 26
    {"マ", Consonant::m, MoraTailKind::a},     // 27
    {"ポ", Consonant::p, MoraTailKind::o},     // 28
    {"ボ", Consonant::b, MoraTailKind::o},     // 29
    {"ホ", Consonant::h, MoraTailKind::o},     // 30
    {"ペ", Consonant::p, MoraTailKind::e},     // 31
    {"ベ", Consonant::b, MoraTailKind::e},     // 32
    {"ヘ", Consonant::h, MoraTailKind::e},     // 33
    {"プ", Consonant::p, MoraTailKind::u},     // 34
    {"ブ", Consonant::b, MoraTailKind::u},     // 35
    {"フォ", Consonant::f, MoraTailKind::o},   // 36
    {"フェ", Consonant::f, MoraTailKind::e},   // 37
    {"フィ", Consonant::f, MoraTailKind::i},   // 38
    {"ファ", Consonant::f, MoraTailKind::a},   // 39
    {"フ", Consonant::f, MoraTailKind::u},     // 40
    {"ピョ", Consonant::py, MoraTailKind::o},  // 41
    {"ピュ", Consonant::py, MoraTailKind::u},  // 42
    {"ピャ", Consonant::py, MoraTailKind::a},  // 43
    {"ピェ", Consonant::py, MoraTailKind::e},  // 44
    {"ピ", Consonant::p, MoraTailKind::i},     // 45
    {"ビョ", Consonant::by, MoraTailKind::o},  // 46
    {"ビュ", Consonant::by, MoraTailKind::u},  // 47
    {"ビャ", Consonant::by, MoraTailKind::a},  // 48
    {"ビェ", Consonant::by, MoraTailKind::e},  // 49
    {"ビ", Consonant::b, MoraTailKind::i},     // 50
    {"ヒョ", Consonant::hy, MoraTailKind::o},  // 51
    {"ヒュ", Consonant::hy, MoraTailKind::u},  // 52
    {"ヒャ", Consonant::hy, MoraTailKind::a},  // 53
    {"ヒェ", Consonant::hy, MoraTailKind::e},  // 54
    {"ヒ", Consonant::h, MoraTailKind::i},     // 55
    {"パ", Consonant::p, MoraTailKind::a},     // 56
    {"バ", Consonant::b, MoraTailKind::a},     // 57
    {"ハ", Consonant::h, MoraTailKind::a},     // 58
    {"ノ", Consonant::n, MoraTailKind::o},     // 59
    {"ネ", Consonant::n, MoraTailKind::e},     // 60
    {"ヌ", Consonant::n, MoraTailKind::u},     // 61
    {"ニョ", Consonant::ny, MoraTailKind::o},  // 62
    {"ニュ", Consonant::ny, MoraTailKind::u},  // 63
    {"ニャ", Consonant::ny, MoraTailKind::a},  // 64
    {"ニェ", Consonant::ny, MoraTailKind::e},  // 65
    {"ニ", Consonant::n, MoraTailKind::i},     // 66
    {"ナ", Consonant::n, MoraTailKind::a},     // 67
    {"ドゥ", Consonant::d, MoraTailKind::u},   // 68
    {"ド", Consonant::d, MoraTailKind::o},     // 69
    {"トゥ", Consonant::t, MoraTailKind::u},   // 70
    {"ト", Consonant::t, MoraTailKind::o},     // 71
    {"デョ", Consonant::dy, MoraTailKind::o},  // 72
    {"デュ", Consonant::dy, MoraTailKind::u},  // 73
    {"デャ", Consonant::dy, MoraTailKind::a},  // 74
    {"ディ", Consonant::d, MoraTailKind::i},   // 75
    {"デ", Consonant::d, MoraTailKind::e},     // 76
    {"テョ", Consonant::ty, MoraTailKind::o},  // 77
    {"テュ", Consonant::ty, MoraTailKind::u},  // 78
    {"テャ", Consonant::ty, MoraTailKind::a},  // 79
    {"ティ", Consonant::t, MoraTailKind::i},   // 80
    {"テ", Consonant::t, MoraTailKind::e},     // 81
    {"ツォ", Consonant::ts, MoraTailKind::o},  // 82
    {"ツェ", Consonant::ts, MoraTailKind::e},  // 83
    {"ツィ", Consonant::ts, MoraTailKind::i},  // 84
    {"ツァ", Consonant::ts, MoraTailKind::a},  // 85
    {"ツ", Consonant::ts, MoraTailKind::u},    // 86
    {"ッ", std::nullopt, MoraTailKind::cl},    // 87
    {"チョ", Consonant::ch, MoraTailKind::o},  // 88
    {"チュ", Consonant::ch, MoraTailKind::u},  // 89
    {"チャ", Consonant::ch, MoraTailKind::a},  // 90
    {"チェ", Consonant::ch, MoraTailKind::e},  // 91
    {"チ", Consonant::ch, MoraTailKind::i},    // 92
    {"ダ", Consonant::d, MoraTailKind::a},     // 93
    {"タ", Consonant::t, MoraTailKind::a},     // 94
    {"ゾ", Consonant::z, MoraTailKind::o},     // 95
    {"ソ", Consonant::s, MoraTailKind::o},     // 96
    {"ゼ", Consonant::z, MoraTailKind::e},     // 97
    {"セ", Consonant::s, MoraTailKind::e},     // 98
    {"ズィ", Consonant::z, MoraTailKind::i},   // 99
    {"ズ", Consonant::z, MoraTailKind::u},     // 100
    {"スィ", Consonant::s, MoraTailKind::i},   // 101
    {"ス", Consonant::s, MoraTailKind::u},     // 102
    {"ジョ", Consonant::j, MoraTailKind::o},   // 103
    {"ジュ", Consonant::j, MoraTailKind::u},   // 104
    {"ジャ", Consonant::j, MoraTailKind::a},   // 105
    {"ジェ", Consonant::j, MoraTailKind::e},   // 106
    {"ジ", Consonant::j, MoraTailKind::i},     // 107
    {"ショ", Consonant::sh, MoraTailKind::o},  // 108
    {"シュ", Consonant::sh, MoraTailKind::u},  // 109
    {"シャ", Consonant::sh, MoraTailKind::a},  // 110
    {"シェ", Consonant::sh, MoraTailKind::e},  // 111
    {"シ", Consonant::sh, MoraTailKind::i},    // 112
    {"ザ", Consonant::z, MoraTailKind::a},     // 113
    {"サ", Consonant::s, MoraTailKind::a},     // 114
    {"ゴ", Consonant::g, MoraTailKind::o},     // 115
    {"コ", Consonant::k, MoraTailKind::o},     // 116
    {"ゲ", Consonant::g, MoraTailKind::e},     // 117
    {"ケ", Consonant::k, MoraTailKind::e},     // 118
    {"グヮ", Consonant::gw, MoraTailKind::a},  // 119
    {"グ", Consonant::g, MoraTailKind::u},     // 120
    {"クヮ", Consonant::kw, MoraTailKind::a},  // 121
    {"ク", Consonant::k, MoraTailKind::u},     // 122
    {"ギョ", Consonant::gy, MoraTailKind::o},  // 123
    {"ギュ", Consonant::gy, MoraTailKind::u},  // 124
    {"ギャ", Consonant::gy, MoraTailKind::a},  // 125
    {"ギェ", Consonant::gy, MoraTailKind::e},  // 126
    {"ギ", Consonant::g, MoraTailKind::i},     // 127
    {"キョ", Consonant::ky, MoraTailKind::o},  // 128
    {"キュ", Consonant::ky, MoraTailKind::u},  // 129
    {"キャ", Consonant::ky, MoraTailKind::a},  // 130
    {"キェ", Consonant::ky, MoraTailKind::e},  // 131
    {"キ", Consonant::k, MoraTailKind::i},     // 132
    {"ガ", Consonant::g, MoraTailKind::a},     // 133
    {"カ", Consonant::k, MoraTailKind::a},     // 134
    {"オ", std::nullopt, MoraTailKind::o},     // 135
    {"エ", std::nullopt, MoraTailKind::e},     // 136
    {"ウォ", Consonant::w, MoraTailKind::o},   // 137
    {"ウェ", Consonant::w, MoraTailKind::e},   // 138
    {"ウィ", Consonant::w, MoraTailKind::i},   // 139
    {"ウ", std::nullopt, MoraTailKind::u},     // 140
    {"イェ", Consonant::y, MoraTailKind::e},   // 141
    {"イ", std::nullopt, MoraTailKind::i},     // 142
    {"ア", std::nullopt, MoraTailKind::a},     // 143
}};

// Requires an ordinal from 0 to 143, since the index is used without a range check.
const KanaRow& row(MoraKana kana) {
  return kRows[static_cast<std::size_t>(kana)];
}

// Joins the two symbols without a separator: row 112 gives "sh" and "i", hence "shi", and row 5
// has no consonant and gives just "N". The lookup index and mora_kana_key both use this function,
// so they spell keys alike.
std::string key_of(const KanaRow& r) {
  std::string key;
  if (r.consonant) key += fmt_consonant(*r.consonant);
  key += fmt_mora_tail(MoraTail(r.vowel));
  return key;
}

// Sorted (key, kana) pairs, built once on first use.
const std::vector<std::pair<std::string, MoraKana>>& key_table() {
  // A function-local static is initialised once even when several threads make the first call, and
  // is only read afterwards.
  static const auto table = [] {
    std::vector<std::pair<std::string, MoraKana>> t;
    t.reserve(kMoraKanaCount);
    for (int k = 0; k < kMoraKanaCount; ++k) t.emplace_back(key_of(kRows[k]), MoraKana(k));
    // The keys are distinct, so they alone decide the order, and the binary search in
    // mora_kana_from_key depends on it.
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// Shared by both count_frames overloads, which differ only in how a mora yields its lengths. Each
// length is rounded to whole frames before it is added, so the result can differ from rounding the
// total time: at speed 1, two lengths of 0.1 s give 9 + 9 = 18 frames, while 0.2 s at once would
// give 19.
template <class Phrase, class ConsonantLength, class VowelLength>
std::uint64_t count_frames_of(std::uint64_t total, const Phrase& phrase, float speed,
                              std::optional<float> extra, ConsonantLength consonant_length,
                              VowelLength vowel_length) {
  auto add = [&](float seconds) {
    total = saturating_add(total, count_phoneme_frames(seconds, speed));
  };
  auto add_mora = [&](const auto& mora) {
    if (auto c = consonant_length(mora)) add(*c);
    add(vowel_length(mora));
  };
  for (const auto& mora : phrase.moras) add_mora(mora);
  if (extra) add(*extra);
  // The pause mora goes through the same path as the others, so a consonant length on it would be
  // counted too.
  if (phrase.pause_mora) add_mora(*phrase.pause_mora);
  return total;
}

}  // namespace

std::string_view mora_kana_text(MoraKana kana) {
  return row(kana).text;
}

std::optional<Consonant> mora_kana_consonant(MoraKana kana) {
  return row(kana).consonant;
}

MoraTailKind mora_kana_vowel(MoraKana kana) {
  return row(kana).vowel;
}

// The ids are the numeric phoneme codes. カ gives the codes of k and a, 23 and 7, while ン gives -1
// and 4.
std::pair<std::int64_t, std::int64_t> mora_kana_phoneme_ids(MoraKana kana) {
  const KanaRow& r = row(kana);
  const std::int64_t consonant =
      r.consonant ? static_cast<std::int64_t>(consonant_code(*r.consonant)) : -1;
  return {consonant, static_cast<std::int64_t>(MoraTail(r.vowel).code())};
}

std::string mora_kana_key(MoraKana kana) {
  return key_of(row(kana));
}

std::optional<MoraKana> mora_kana_from_key(std::string_view key) {
  const auto& table = key_table();
  const auto it = std::lower_bound(
      table.begin(), table.end(), key,
      [](const std::pair<std::string, MoraKana>& e, std::string_view k) { return e.first < k; });
  // The search stops at the first key that is not smaller, which may belong to another mora: "kx"
  // stops at "kya". Only an exact match counts, and a key beyond the last entry stops at the end,
  // which must not be dereferenced.
  if (it == table.end() || it->first != key) return std::nullopt;
  return it->second;
}

std::string mora_text_from_phonemes(std::optional<std::string_view> consonant,
                                    std::string_view vowel) {
  std::string key(consonant.value_or(""));
  // Only the five devoiced vowels are lowered, so "sh" and "I" become "shi" and find シ. "N" is
  // also a capital but must stay as it is, because the key of ン is "N" and "n" alone is no key.
  if (vowel == "A" || vowel == "I" || vowel == "U" || vowel == "E" || vowel == "O") {
    key += static_cast<char>(vowel[0] - 'A' + 'a');
  } else {
    key += vowel;
  }
  if (auto kana = mora_kana_from_key(key)) return std::string(mora_kana_text(*kana));
  // The fallback returns the key after lowering, so an unknown consonant with "A" comes back
  // ending in "a".
  return key;
}

// Works on bytes and copies whatever it does not convert, including malformed UTF-8. Hiragana and
// katakana both take three bytes here, so the appended part is as long as the source and the
// reservation is exact.
void hiragana_to_katakana(std::string* destination, std::string_view source) {
  destination->reserve(destination->size() + source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    // U+3041..U+3094 are E3 81 81..E3 82 94 in UTF-8.
    const auto b0 = static_cast<unsigned char>(source[i]);
    // A sequence cut off at the end of the source fails this test and is copied byte by byte,
    // without reading past the end.
    if (b0 == 0xE3 && i + 2 < source.size()) {
      const auto b1 = static_cast<unsigned char>(source[i + 1]);
      const auto b2 = static_cast<unsigned char>(source[i + 2]);
      if ((b2 & 0xC0) == 0x80 && (b1 == 0x81 || b1 == 0x82)) {
        // The lead byte E3 contributes 0x3000 and the other two contribute six bits each. For あ,
        // E3 81 82 gives 0x3000 | 0x40 | 0x02 = 0x3042.
        const char32_t cp = 0x3000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (cp >= 0x3041 && cp <= 0x3094) {
          // The shift is made on the code point because it can carry into the middle byte: あ
          // 0x3042 becomes ア 0x30A2, which is E3 82 A2. The last one in range, ゔ 0x3094, becomes ヴ
          // 0x30F4.
          const char32_t k = cp + 0x60;
          *destination += static_cast<char>(0xE0 | (k >> 12));
          *destination += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
          *destination += static_cast<char>(0x80 | (k & 0x3F));
          // Skips the two continuation bytes, and the loop's own increment then passes the lead
          // byte.
          i += 2;
          continue;
        }
      }
    }
    *destination += source[i];
  }
}

// The outer optional tells whether the lyric is accepted, the inner one whether it is a mora or a
// rest. Callers must test the outer one first, since an empty inner value is a valid answer.
std::optional<std::optional<MoraKana>> read_lyric(std::string_view lyric) {
  std::string katakana;
  hiragana_to_katakana(&katakana, lyric);
  std::optional<std::optional<MoraKana>> out;
  if (katakana.empty()) {
    // The emplace fills the outer optional with an empty inner one. Assigning nullopt to `out`
    // would clear the outer one instead and turn a rest into a rejection.
    out.emplace(std::nullopt);
    return out;
  }
  for (int k = 0; k < kMoraKanaCount; ++k) {
    // The whole lyric must equal one row. "きゃ" is converted to キャ and matches row 130, while "あい"
    // holds two moras and matches nothing, which leaves `out` empty.
    if (kRows[k].text == katakana) {
      out.emplace(MoraKana(k));
      break;
    }
  }
  return out;
}

// Both roundings matter. For 0.1 s at speed 2, 9.375 rounds to 9, and 9 / 2 = 4.5 goes to the even
// 4; dividing before any rounding would give 4.6875 and so 5. nearbyint follows the current
// rounding mode, so the ties to even rely on the default mode.
std::uint64_t count_phoneme_frames(float seconds, float speed_scale) {
  const float frames = std::nearbyint(seconds * kFrameRate);
  return saturating_cast<std::uint64_t>(std::nearbyint(frames / speed_scale));
}

// A consonant counts here whenever its length is present; the consonant field itself is not looked
// at.
std::uint64_t count_frames(std::uint64_t total, const AccentPhrase& phrase,
                           PositiveFinite speed_scale, std::optional<float> extra_length) {
  return count_frames_of(
      total, phrase, speed_scale.get(), extra_length,
      [](const Mora& m) -> std::optional<float> {
        if (m.consonant_length) return m.consonant_length->get();
        return std::nullopt;
      },
      [](const Mora& m) { return m.vowel_length.get(); });
}

// In a validated mora the consonant and its length form one pair, so neither can be present
// without the other. For equal lengths the result matches the overload above.
std::uint64_t count_frames(std::uint64_t total, const ValidatedAccentPhrase& phrase,
                           PositiveFinite speed_scale, std::optional<float> extra_length) {
  return count_frames_of(
      total, phrase, speed_scale.get(), extra_length,
      [](const ValidatedMora& m) -> std::optional<float> {
        if (m.consonant) return m.consonant->second.get();
        return std::nullopt;
      },
      [](const ValidatedMora& m) { return m.vowel_length.get(); });
}

}  // namespace quorlith

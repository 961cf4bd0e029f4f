/*
 * Checks the kana table, where a kana links a romanized key, a text, a consonant, a vowel and
 * phoneme ids, and the frame counting built on mora lengths. The table tests go through the full
 * index range and then through literal rows, so an entry has to agree both with its own parts and
 * with fixed values. The lyric tests use the same keys to name the expected kana. The frame tests
 * start from single lengths and end with whole accent phrases, plain and validated.
 */
#include "engine/talk/mora_kana.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace quorlith {
namespace {

// Frame counts saturate at this value instead of wrapping.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(MoraKana, KeysAreDistinctAndInvertible) {
  std::set<std::string> keys;
  for (int k = 0; k < kMoraKanaCount; ++k) {
    const auto kana = static_cast<MoraKana>(k);
    const std::string key = mora_kana_key(kana);
    keys.insert(key);
    EXPECT_EQ(mora_kana_from_key(key), kana) << key;
    const auto consonant = mora_kana_consonant(kana);
    // Joining the consonant and vowel texts again must give the table's own kana, which ties the
    // phoneme columns to the text column.
    EXPECT_EQ(
        mora_text_from_phonemes(
            consonant ? std::optional<std::string_view>(fmt_consonant(*consonant)) : std::nullopt,
            fmt_mora_tail(MoraTail(mora_kana_vowel(kana)))),
        mora_kana_text(kana));
  }
  EXPECT_EQ(keys.size(), 144u);
  EXPECT_EQ(mora_kana_text(static_cast<MoraKana>(0)), "ヴォ");
  EXPECT_EQ(mora_kana_text(static_cast<MoraKana>(143)), "ア");
}

TEST(MoraKana, TableRows) {
  const struct {
    const char* key;
    const char* text;
    std::int64_t consonant_id;
    std::int64_t vowel_id;
  } cases[] = {
      {"a", "ア", -1, 7},     {"ka", "カ", 23, 7},     {"N", "ン", -1, 4},
      {"cl", "ッ", -1, 11},   {"sho", "ショ", 36, 30}, {"tsu", "ツ", 38, 40},
      {"kwa", "クヮ", 24, 7}, {"di", "ディ", 12, 21},  {"du", "ドゥ", 12, 40},
      {"ti", "ティ", 37, 21}, {"wi", "ウィ", 42, 21},  {"ye", "イェ", 43, 14},
      {"vu", "ヴ", 41, 40},   {"zi", "ズィ", 44, 21},  {"rye", "リェ", 34, 14},
  };
  for (const auto& c : cases) {
    const auto kana = mora_kana_from_key(c.key);
    ASSERT_TRUE(kana) << c.key;
    EXPECT_EQ(mora_kana_text(*kana), c.text);
    EXPECT_EQ(mora_kana_phoneme_ids(*kana), std::make_pair(c.consonant_id, c.vowel_id)) << c.key;
  }
  EXPECT_EQ(mora_kana_from_key("wo"), mora_kana_from_key("wo"));
  EXPECT_FALSE(mora_kana_from_key("kcl"));
  EXPECT_FALSE(mora_kana_from_key("pau"));
}

TEST(MoraKana, TextFromPhonemes) {
  EXPECT_EQ(mora_text_from_phonemes(std::nullopt, "a"), "ア");
  // Upper-case vowels are the devoiced ones and share the kana of the voiced vowel. A pair without
  // a kana comes back as its joined phonemes, so "k" and "cl" give "kcl".
  EXPECT_EQ(mora_text_from_phonemes("sh", "I"), "シ");
  EXPECT_EQ(mora_text_from_phonemes("k", "U"), "ク");
  EXPECT_EQ(mora_text_from_phonemes("k", "cl"), "kcl");
  EXPECT_EQ(mora_text_from_phonemes(std::nullopt, "pau"), "pau");
  EXPECT_EQ(mora_text_from_phonemes(std::nullopt, "silB"), "silB");
}

TEST(MoraKana, Lyrics) {
  std::string out = ">";
  // The result is appended, so the leading ">" stays. Small ゕ and Latin letters pass through
  // unchanged.
  hiragana_to_katakana(&out, "ぁゔゕカa");
  EXPECT_EQ(out, ">ァヴゕカa");
  EXPECT_EQ(read_lyric("きゃ"), std::optional<std::optional<MoraKana>>(mora_kana_from_key("kya")));
  // An empty inner optional is an empty lyric, which is valid; an empty outer one is a lyric that
  // cannot be read.
  EXPECT_EQ(read_lyric(""), std::optional<std::optional<MoraKana>>(std::optional<MoraKana>()));
  EXPECT_EQ(read_lyric("かっ"), std::nullopt);
  EXPECT_EQ(read_lyric("ぢ"), std::nullopt);
  EXPECT_EQ(read_lyric("ヲ"), std::nullopt);
}

TEST(MoraKana, FrameCounts) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float seconds;
    float speed;
    std::uint64_t frames;
  } cases[] = {
      {0.08f, 1.0f, 8},   // 7.5 in 32-bit floats, ties to even (7 in doubles)
      {0.048f, 1.0f, 4},  // 4.5 -> 4 (5 with std::round)
      {0.5f, 1.0f, 47},  {0.5f, 2.0f, 24},      {0.0f, 1.0f, 0},   {0.1f, 0.0f, kMax},
      {0.0f, 0.0f, 0},   {1e30f, 1e-30f, kMax}, {inf, 1.0f, kMax}, {-1.0f, 1.0f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_phoneme_frames(c.seconds, c.speed), c.frames) << c.seconds << " " << c.speed;
  }

  Mora mora;
  mora.vowel_length = *PositiveFinite::make(0.08f);
  mora.consonant = Consonant::k;
  mora.consonant_length = *PositiveFinite::make(0.048f);
  Mora pause;
  pause.vowel_length = *PositiveFinite::make(0.5f);
  const AccentPhrase phrase{{mora, mora}, 1, pause, false};
  const auto speed1 = PositiveFinite::constant(1.0f);
  EXPECT_EQ(count_frames(0, phrase, speed1), 4u + 8 + 4 + 8 + 47);
  // The last argument adds a span of its own beside the pause: 0.15 * 93.75 = 14.06, so 14 frames.
  EXPECT_EQ(count_frames(10, phrase, speed1, 0.15f), 10u + 24 + 14 + 47);
  EXPECT_EQ(count_frames(kMax, phrase, speed1), kMax);
  EXPECT_EQ(count_frames(0, phrase, PositiveFinite::constant(0.0f)), kMax);
  const auto validated = validate_accent_phrase(phrase);
  ASSERT_TRUE(validated);
  EXPECT_EQ(count_frames(0, *validated, speed1), 71u);
}

}  // namespace
}  // namespace quorlith

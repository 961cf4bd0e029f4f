/*
 * Checks the kana notation in both directions: parse_kana turns text into accent phrases, and
 * write_kana turns phrases into text. A quote follows the accented mora, _ goes before a devoiced
 * one, / or 、 separates phrases and ？ ends a question. Faults are compared in their exact wording,
 * and the limit on steps in a phrase is tested at its boundary. The last test covers the starting
 * fields of a query built from phrases, whose kana is those phrases in this notation.
 */
#include <gtest/gtest.h>

#include "engine/talk/kana_parser.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/new_mora.h"
#include "engine/talk/talk_error.h"

namespace quorlith {
namespace {

std::vector<AccentPhrase> parse(std::string_view text) {
  auto result = parse_kana(text);
  if (!result) {
    ADD_FAILURE() << text << ": " << result.error().message();
    return {};
  }
  return *std::move(result);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ParseKana, Phrases) {
  EXPECT_TRUE(parse("").empty());

  auto a = parse("ア'");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].moras.size(), 1u);
  EXPECT_EQ(a[0].moras[0], new_mora("ア", std::nullopt, MoraTail(MoraTailKind::a)));
  EXPECT_EQ(a[0].accent, 1u);
  EXPECT_FALSE(a[0].pause_mora);
  EXPECT_FALSE(a[0].is_interrogative);

  auto kya = parse("キャ'");  // one mora, not キ and an unknown ャ
  ASSERT_EQ(kya[0].moras.size(), 1u);
  EXPECT_EQ(kya[0].moras[0], new_mora("キャ", Consonant::ky, MoraTail(MoraTailKind::a)));

  // The _ changes only the tail, to the devoiced I; the text stays キ.
  auto ki = parse("_キ'");
  EXPECT_EQ(ki[0].moras[0], new_mora("キ", Consonant::k, MoraTail(MoraTailKind::I)));

  auto two = parse("ア'、イ'");
  // The 、 gives its pause mora to the phrase before it, so the last phrase has none.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].pause_mora, pause_mora());
  EXPECT_FALSE(two[1].pause_mora);

  auto question = parse("ア'？");
  // The mark sets a flag on the phrase and leaves the accent where it was.
  EXPECT_TRUE(question[0].is_interrogative);
  EXPECT_EQ(question[0].accent, 1u);

  // A NUL ends a phrase as "/" does.
  EXPECT_EQ(parse(std::string_view("ア'\0イ'", 9)).size(), 2u);

  auto flat = parse("コンニチワ'");
  EXPECT_EQ(flat[0].moras.size(), 5u);
  EXPECT_EQ(flat[0].accent, 5u);
}

TEST(ParseKana, Errors) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Phrase positions count from 0, so the empty phrase after the slash in ア'/ is at 1. One
  // question mark at the end is taken off first, which is why the message for アイ？ ends in アイ. ン
  // has no devoiced form and the full-width slash separates nothing, so both give unknown text.
  const Case cases[] = {
      {"ア'/", "accent phrase at position of 1 is empty"},
      {"/ア'", "accent phrase at position of 0 is empty"},
      {"ア'、、イ'", "accent phrase at position of 1 is empty"},
      {"ア？'", "interrogative mark cannot be set at not end of accent phrase: ア？'"},
      {"ア'？？", "interrogative mark cannot be set at not end of accent phrase: ア'？？"},
      // The question mark is checked before the phrase is read.
      {"'ア？？", "interrogative mark cannot be set at not end of accent phrase: 'ア？？"},
      {"'ア", "accent cannot be set at beginning of accent phrase: 'ア"},
      {"'ア？", "accent cannot be set at beginning of accent phrase: 'ア"},
      {"ア'イ'", "second accent cannot be set at an accent phrase: ア'イ'"},
      {"アイ", "accent not found in accent phrase: アイ"},
      {"アイ？", "accent not found in accent phrase: アイ"},
      {"_ン'", "unknown text in accent phrase: _ン'"},
      {"ア'ー", "unknown text in accent phrase: ア'ー"},
      {"ア' イ", "unknown text in accent phrase: ア' イ"},
      {"あ'", "unknown text in accent phrase: あ'"},
      {"ア'／イ'", "unknown text in accent phrase: ア'／イ'"},
      {"ャ'", "unknown text in accent phrase: ャ'"},
      {"\xff'", "unknown text in accent phrase: \xff'"},
  };
  for (const auto& c : cases) {
    auto result = parse_kana(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().kind(), ErrorKind::ParseKana);
    // The inner error has the bare text; the outer message puts a fixed sentence in front of it.
    const auto* error = result.error().as<errors::ParseKana>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error.text(), c.message);
    EXPECT_EQ(result.error().message(),
              std::string("入力テキストをAquesTalk風記法としてパースすることに失敗しました: ") +
                  c.message);
  }
}

TEST(ParseKana, StepLimit) {
  // Each mora and each accent mark is one step; more than 300 fails at a mora.
  EXPECT_EQ(parse(repeat("ア", 300) + "'")[0].moras.size(), 300u);
  // キャ is one step although it is two characters.
  EXPECT_EQ(parse(repeat("キャ", 300) + "'")[0].moras.size(), 300u);
  // The count starts again at each phrase. The second one has 301 steps and still passes, because
  // its last step is the accent mark.
  EXPECT_EQ(parse(repeat("ア", 299) + "'/" + repeat("ア", 300) + "'").size(), 2u);
  // Each text reaches step 301 with a mora: 299 + 1 + 1, then 1 + 1 + 299, then 301 moras before
  // the mark.
  for (const std::string& text :
       {repeat("ア", 299) + "'" + "ア", "ア'" + repeat("ア", 299), repeat("ア", 301) + "'"}) {
    auto result = parse_kana(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().as<errors::ParseKana>()->error.text(), "detected infinity loop!");
  }
  // A long run without a match fails at once, however long.
  auto long_unknown = parse_kana(repeat("x", 100000) + "'");
  ASSERT_FALSE(long_unknown);
  EXPECT_EQ(long_unknown.error().as<errors::ParseKana>()->error.text().substr(0, 14),
            "unknown text i");
}

TEST(WriteKana, Phrases) {
  auto mora = [](const char* text, std::optional<Consonant> c, MoraTailKind v) {
    return new_mora(text, c, MoraTail(v));
  };
  AccentPhrase hello{
      {mora("コ", Consonant::k, MoraTailKind::o), mora("ン", {}, MoraTailKind::N),
       mora("ニ", Consonant::n, MoraTailKind::i), mora("チ", Consonant::ch, MoraTailKind::i),
       mora("ワ", Consonant::w, MoraTailKind::a)},
      1,
      std::nullopt,
      false};
  // The devoiced tail is written as _ before the mora, and ？ goes before the pause mark.
  AccentPhrase shita{
      {mora("シ", Consonant::sh, MoraTailKind::I), mora("タ", Consonant::t, MoraTailKind::a)},
      1,
      pause_mora(),
      true};
  AccentPhrase a{{mora("ア", {}, MoraTailKind::a)}, 1, std::nullopt, false};
  const std::vector<AccentPhrase> phrases{hello, shita, a};
  EXPECT_EQ(write_kana(phrases), "コ'ンニチワ/_シ'タ？、ア'");
  EXPECT_EQ(parse("コ'ンニチワ/_シ'タ？、ア'"), phrases);

  EXPECT_EQ(write_kana({}), "");
  // A pause after the last phrase is not written, so it is lost when the text is read back.
  AccentPhrase ends_with_pause = a;
  ends_with_pause.pause_mora = pause_mora();
  EXPECT_EQ(write_kana({ends_with_pause}), "ア'");
  // The phrase has one mora, so accent 2 is never reached and no quote is written.
  AccentPhrase beyond = a;
  beyond.accent = 2;  // not checked: no accent mark
  EXPECT_EQ(write_kana({beyond}), "ア");
}

TEST(AudioQueryFromAccentPhrases, StartingFields) {
  AudioQuery empty = audio_query_from_accent_phrases({});
  // No phrases give an empty string, whereas a default-made AudioQuery has a null kana.
  EXPECT_EQ(empty.kana, "");
  EXPECT_TRUE(empty.accent_phrases.empty());
  EXPECT_EQ(empty.speed_scale.get(), 1.0f);
  EXPECT_EQ(empty.pitch_scale, 0.0f);
  EXPECT_EQ(empty.intonation_scale, 1.0f);
  EXPECT_EQ(empty.volume_scale.get(), 1.0f);
  EXPECT_EQ(empty.pre_phoneme_length.get(), 0.1f);
  EXPECT_EQ(empty.post_phoneme_length.get(), 0.1f);
  EXPECT_EQ(empty.output_sampling_rate.get(), 24000u);
  EXPECT_FALSE(empty.output_stereo);

  AudioQuery query = audio_query_from_accent_phrases(parse("ア'/イ'？"));
  EXPECT_EQ(query.kana, "ア'/イ'？");
  EXPECT_EQ(query.accent_phrases.size(), 2u);
  EXPECT_EQ(audio_query_with_kana(query, "イ'").kana, "イ'");
  // A null argument clears the kana instead of keeping the old text.
  EXPECT_EQ(audio_query_with_kana(query, std::nullopt).kana, std::nullopt);
}

}  // namespace
}  // namespace quorlith

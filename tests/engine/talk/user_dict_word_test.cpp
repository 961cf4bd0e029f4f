/*
 * These tests fix the rules for a single dictionary word: which pronunciations and accent types
 * are accepted, how moras are counted, and how the surface is normalised. They also pin the MeCab
 * line and debug text made from a word, the word type names, and the priority range. Two helpers
 * shorten construction, and tables of cases compare results and messages exactly, so a change in
 * wording or in the order of checks fails here.
 */
#include <gtest/gtest.h>

#include "engine/talk/user_dict/part_of_speech.h"
#include "engine/talk/user_dict/word.h"

namespace quorlith {
namespace {

// The value must be at most 10, because the result of `of` is dereferenced without a check.
constexpr UserDictWordPriority priority(std::uint64_t value) {
  return *UserDictWordPriority::of(value);
}

// The result is returned unopened so that callers can examine refusals as well as accepted words.
Result<UserDictWord> word(const char* pronunciation, std::uint64_t accent_type,
                          const char* surface = "x") {
  return new_user_dict_word(surface, pronunciation, accent_type, UserDictWordType::CommonNoun,
                            priority(5));
}

TEST(UserDictWord, ValidationAndMoraCount) {
  const std::string p = "ユーザー辞書の単語のバリデーションに失敗しました: ";
  // An empty `message` marks a case that must be accepted; `moras` is compared only then.
  struct Case {
    const char* pronunciation;
    std::uint64_t accent_type;
    std::uint64_t moras;  // when accepted
    std::string message;  // when refused
  };
  // A small kana normally joins the kana before it, while ッ and ー count by themselves: キャット is キャ,
  // ッ, ト, so 3, and ティーチャー is ティ, ー, チャ, ー, so 4. A leading ャ has nothing to join and counts
  // alone. The accent type may run from 0 up to the mora count. Cases with accent 9 show that
  // pronunciation faults are reported before accent faults. In カヮャャ the ヮ breaks both small-kana
  // rules, and the consecutive rule is the one reported.
  const Case cases[] = {
      {"ア", 1, 1, ""},
      {"キャット", 0, 3, ""},
      {"ティーチャー", 4, 4, ""},
      {"フュ", 2, 2, ""},  // no フュ mora in the pattern
      {"アヴ", 2, 2, ""},
      {"ャア", 0, 2, ""},
      {"クヮ", 1, 1, ""},
      {"グヮシ", 2, 2, ""},
      {"ヮ", 1, 1, ""},  // the ヮ rule does not look at index 0
      {"ヴァイェトゥディデェツァズィウォ", 8, 8, ""},
      {"キャ", 1, 1, ""},
      {"キャ", 2, 0, p + "誤ったアクセント型です(..=1の範囲から外れています): 2"},
      {"あいう", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"あいう\""},
      {"", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"\""},
      {"ヵ", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"ヵ\""},
      {"アa", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"アa\""},
      {"ア\xFF", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"ア\xEF\xBF\xBD\""},
      {"キャャ", 0, 0, p + "無効な発音です(捨て仮名の連続): \"キャャ\""},
      {"ッッ", 0, 0, p + "無効な発音です(捨て仮名の連続): \"ッッ\""},
      {"ッャ", 0, 0, p + "無効な発音です(捨て仮名の連続): \"ッャ\""},
      {"アッ", 0, 2, ""},
      {"カヮ", 0, 0, p + "無効な発音です(「くゎ」「ぐゎ」以外の「ゎ」の使用): \"カヮ\""},
      // The katakana check comes first, then the small-kana rules index by index.
      {"カヮャャあ", 0, 0, p + "無効な発音です(カタカナ以外の文字): \"カヮャャあ\""},
      {"カヮャャ", 9, 0, p + "無効な発音です(捨て仮名の連続): \"カヮャャ\""},
      {"カヮアャャ", 9, 0,
       p + "無効な発音です(「くゎ」「ぐゎ」以外の「ゎ」の使用): \"カヮアャャ\""},
      {"ァヮ", 9, 0, p + "無効な発音です(捨て仮名の連続): \"ァヮ\""},
  };
  for (const Case& c : cases) {
    Result<UserDictWord> w = word(c.pronunciation, c.accent_type);
    if (c.message.empty()) {
      ASSERT_TRUE(w) << c.pronunciation << ": " << w.error().message();
      EXPECT_EQ(w->mora_count, c.moras) << c.pronunciation;
      EXPECT_EQ(w->pronunciation, c.pronunciation);
      EXPECT_EQ(w->accent_type, c.accent_type);
    } else {
      ASSERT_FALSE(w) << c.pronunciation;
      EXPECT_EQ(w.error().kind(), ErrorKind::InvalidWord);
      EXPECT_EQ(w.error().message(), c.message) << c.pronunciation;
      // A validation error carries no further cause, its message being the whole explanation.
      EXPECT_EQ(w.error().source(), nullptr);
    }
  }
}

TEST(UserDictWord, SurfaceIsStoredFullWidth) {
  EXPECT_EQ(word("ア", 0, "abc")->surface, "ａｂｃ");
  // The space becomes an ideographic space, but the tab and the half-width katakana stay as they
  // are.
  EXPECT_EQ(word("ア", 0, "a b\tｱ")->surface, "ａ　ｂ\tｱ");
  EXPECT_EQ(word("ア", 0, "")->surface, "");
}

TEST(UserDictWord, MecabCsvLine) {
  auto test = new_user_dict_word("テスト", "テスト", 1, UserDictWordType::CommonNoun, priority(5));
  ASSERT_TRUE(test);
  // The context id appears twice, followed by the cost, and the next-to-last field is accent type
  // over mora count: テスト with accent 1 gives 1/3.
  EXPECT_EQ(word_to_mecab_csv_line(*test),
            "テスト,1345,1345,5746,名詞,一般,*,*,*,*,*,テスト,テスト,1/3,*");

  struct Case {
    UserDictWordType type;
    std::uint64_t priority;
    const char* line;
  };
  // A higher priority gives a lower cost, which MeCab prefers: for proper nouns, priority 0 gives
  // 14176 and priority 10 gives -988, so the cost can be negative.
  const Case cases[] = {
      {UserDictWordType::ProperNoun, 10,
       "ｑ,1348,1348,-988,名詞,固有名詞,一般,*,*,*,*,キャ,キャ,0/1,*"},
      {UserDictWordType::ProperNoun, 0,
       "ｑ,1348,1348,14176,名詞,固有名詞,一般,*,*,*,*,キャ,キャ,0/1,*"},
      {UserDictWordType::Verb, 3, "ｑ,642,642,7866,動詞,自立,*,*,*,*,*,キャ,キャ,0/1,*"},
      {UserDictWordType::Adjective, 7, "ｑ,20,20,3857,形容詞,自立,*,*,*,*,*,キャ,キャ,0/1,*"},
      {UserDictWordType::Suffix, 1, "ｑ,1358,1358,13622,名詞,接尾,一般,*,*,*,*,キャ,キャ,0/1,*"},
  };
  for (const Case& c : cases) {
    auto w = new_user_dict_word("q", "キャ", 0, c.type, priority(c.priority));
    ASSERT_TRUE(w);
    EXPECT_EQ(word_to_mecab_csv_line(*w), c.line);
  }
}

TEST(UserDictWord, WordTypesAndPriorities) {
  // Parsing and naming must be inverse to each other for these names.
  for (const char* name : {"PROPER_NOUN", "COMMON_NOUN", "VERB", "ADJECTIVE", "SUFFIX"}) {
    auto type = parse_word_type(name);
    ASSERT_TRUE(type) << name;
    EXPECT_STREQ(word_type_name(*type), name);
  }
  // Matching is exact: neither a different case nor a trailing space is accepted.
  EXPECT_FALSE(parse_word_type("proper_noun"));
  EXPECT_FALSE(parse_word_type("VERB "));
  EXPECT_EQ(unknown_word_type_message("X"),
            "unknown variant `X`, expected one of `PROPER_NOUN`, `COMMON_NOUN`, `VERB`, "
            "`ADJECTIVE`, `SUFFIX`");
  // The context id takes part in the match, so the same part-of-speech fields with 1348 find no
  // type.
  EXPECT_EQ(find_word_type("名詞", "一般", "*", "*", 1345), UserDictWordType::CommonNoun);
  EXPECT_FALSE(find_word_type("名詞", "一般", "*", "*", 1348));

  EXPECT_TRUE(UserDictWordPriority::of(0));
  EXPECT_EQ(UserDictWordPriority::of(10)->value(), 10);
  EXPECT_FALSE(UserDictWordPriority::of(11));
}

TEST(UserDictWord, DebugText) {
  // The quote in the surface is stored as the full-width ＂, so it appears in the debug text
  // without an escape.
  auto w = new_user_dict_word("a\"b", "テスト", 1, UserDictWordType::ProperNoun, priority(5));
  ASSERT_TRUE(w);
  EXPECT_EQ(debug_text(*w),
            "UserDictWord { surface: \"ａ＂ｂ\", pronunciation: \"テスト\", accent_type: 1, "
            "word_type: ProperNoun, priority: UserDictWordPriority(5), mora_count: 3 }");
}

}  // namespace
}  // namespace quorlith

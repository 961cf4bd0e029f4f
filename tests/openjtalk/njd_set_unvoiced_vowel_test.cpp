/*
 * Checks the pass that writes ’ after devoiced moras in a word's pron, together with its mora and
 * rule tables. Feature texts become an NJD through WordList, the pass edits the prons in place,
 * and the joined prons are compared while stderr is captured, so an unexpected warning fails a
 * case too. The mora lookup is held against a plain scan of the same table. The closing test pins
 * the long vowel pass as one that leaves its list unchanged.
 */
#include "openjtalk/njd_set_unvoiced_vowel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openjtalk/njd_set_long_vowel.h"
#include "openjtalk/njd_set_unvoiced_vowel_rule.h"
#include "support/njd_words.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::WordList;

// A word with the given pos, pron (its mora count is not read), accent and chain flag.
std::string Word(const std::string& pos, const std::string& pron, int acc = 0, int chain_flag = 0) {
  // The pron also fills the read field. Word("動詞", "キク") gives "語,動詞,*,*,*,*,*,語,キク,キク,0/1,*,0".
  return "語," + pos + ",*,*,*,*,*,語," + pron + "," + pron + "," + std::to_string(acc) + "/1,*," +
         std::to_string(chain_flag);
}

TEST(NJDSetUnvoicedVowelRule, TablesHaveTheirRows) {
  // The size is asserted because rows 157 and 158 below exist only if it holds.
  ASSERT_EQ(njd_unvoiced_vowel_mora_list_size, 159u);
  EXPECT_STREQ(njd_unvoiced_vowel_mora_list[0], "ヴョ");
  EXPECT_STREQ(njd_unvoiced_vowel_mora_list[157], "ァ");
  EXPECT_STREQ(njd_unvoiced_vowel_mora_list[158], "ー");
  ASSERT_EQ(njd_unvoiced_vowel_rules_size, 3u);
  EXPECT_EQ(njd_unvoiced_vowel_rules[0].candidate_size, 2u);
  EXPECT_EQ(njd_unvoiced_vowel_rules[0].follower_size, 20u);
  EXPECT_EQ(njd_unvoiced_vowel_rules[1].candidate_size, 3u);
  EXPECT_EQ(njd_unvoiced_vowel_rules[2].candidate_size, 16u);
  EXPECT_EQ(njd_unvoiced_vowel_rules[2].follower_size, 25u);
}

TEST(NJDSetUnvoicedVowel, CheckDevoicingContext) {
  // The result is 1 when the first mora devoices before the second, 0 when it is a candidate but
  // the follower does not allow it, and -1 when it is no candidate, as with カ.
  EXPECT_EQ(check_devoicing_context("ス", "カ"), 1);
  EXPECT_EQ(check_devoicing_context("ス", "サ"), 0);  // ス does not devoice before サ
  EXPECT_EQ(check_devoicing_context("フ", "サ"), 1);
  EXPECT_EQ(check_devoicing_context("キ", "キャ"), 1);
  EXPECT_EQ(check_devoicing_context("キ", "ア"), 0);
  EXPECT_EQ(check_devoicing_context("キ", nullptr), 0);
  EXPECT_EQ(check_devoicing_context("カ", "キ"), -1);
}

// The first entry beginning text, by scanning the whole list.
long FirstMoraByScan(const std::string& text) {
  for (size_t i = 0; i < njd_unvoiced_vowel_mora_list_size; i++) {
    const std::string mora = njd_unvoiced_vowel_mora_list[i];
    // A text shorter than the entry compares unequal, so cut characters give -1.
    if (text.compare(0, mora.size(), mora) == 0) return static_cast<long>(i);
  }
  return -1;
}

std::string Katakana(int offset) {  // U+30A0 + offset
  const int code = 0x30A0 + offset;
  // UTF-8 needs three bytes here: offset 2 is U+30A2, which becomes E3 82 A2, ア.
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

TEST(NJDSetUnvoicedVowel, FindsTheFirstMoraOfTheList) {
  std::vector<std::string> after = {"", "a", "’", "、", "ー", "あ"};
  for (int b = 0; b < 96; b++) after.push_back(Katakana(b));
  // The last two are a kana cut after one and two bytes; the lookup must stop at the terminator.
  std::vector<std::string> texts = {"", "*", "a", "’", "、", "あ", "\xE3", "\xE3\x82"};
  for (int a = 0; a < 96; a++)
    for (const std::string& rest : after) texts.push_back(Katakana(a) + rest);
  for (const std::string& text : texts)
    EXPECT_EQ(njd_unvoiced_vowel_find_mora(text.c_str()), FirstMoraByScan(text)) << text;
}

TEST(NJDSetUnvoicedVowel, MarksDevoicedMoras) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    // Expected prons, joined by one space per word boundary.
    const char* prons;
  };
  // The accent counts moras across joined words: with accent 2, アキ puts the nucleus on キ, and ア
  // followed by a chained シ puts it on シ, so neither is marked.
  const Case cases[] = {
      {"です before a pause", {Word("助動詞", "デス", 1), Word("記号", "、")}, "デス’ 、"},
      {"です before a question", {Word("助動詞", "デス", 1), Word("記号", "？")}, "デス ？"},
      {"です at the end", {Word("助動詞", "デス", 1)}, "デス"},
      {"ます before ー", {Word("助動詞", "マス", 1), Word("名詞", "ー")}, "マス ー"},
      {"聞く", {Word("動詞", "キク", 0)}, "キ’ク"},
      {"the nucleus keeps its vowel", {Word("動詞", "キク", 1)}, "キク"},
      {"candidates in a row alternate", {Word("名詞", "クククカ", 0)}, "ク’クク’カ"},
      {"across words", {Word("名詞", "アキ", 0), Word("名詞", "カ", 0, 1)}, "アキ’ カ"},
      {"the nucleus of a joined word",
       {Word("名詞", "アキ", 2), Word("名詞", "カ", 0, 1)},
       "アキ カ"},
      {"a filler stays voiced", {Word("フィラー", "キク", 0)}, "キク"},
      {"a mark already there is kept", {Word("助動詞", "デス’", 1)}, "デス’"},
      {"the verb し",
       {Word("名詞", "キ", 0), Word("動詞", "シ", 0, 1), Word("助動詞", "タ", 0, 1)},
       "キ シ’ タ"},
      {"the verb し already marked",
       {Word("名詞", "キ", 0), Word("動詞", "シ’", 0, 1), Word("助動詞", "タ", 0, 1)},
       "キ シ’ タ"},
      {"the verb して",
       {Word("名詞", "キ", 0), Word("動詞", "シテ", 0, 1), Word("助動詞", "タ", 0, 1)},
       "キ’ シテ タ"},
      {"the verb し on the nucleus",
       {Word("名詞", "ア", 2), Word("動詞", "シ", 0, 1), Word("助動詞", "タ", 0, 1)},
       "ア シ タ"},
  };
  for (const Case& c : cases) {
    WordList list(c.words);
    EXPECT_EQ(CaptureStderr([&] { set_unvoiced_vowel(list.get()); }), "") << c.name;
    EXPECT_EQ(list.Prons(), c.prons) << c.name;
  }
}

TEST(NJDSetUnvoicedVowel, WrongPronStopsThePass) {
  WordList list({Word("動詞", "キク"), Word("名詞", "Ａ"), Word("動詞", "キク")});
  EXPECT_EQ(CaptureStderr([&] { set_unvoiced_vowel(list.get()); }),
            "WARNING: set_unvoiced_vowel() in njd_set_unvoiced_vowel: Wrong pron.\n");
  // The first word was already written when Ａ, which is no mora, ended the pass; the third would
  // have become キ’ク.
  EXPECT_EQ(list.Prons(), "キ’ク Ａ キク");
}

TEST(NJDSetUnvoicedVowel, TooLongPronIsKept) {
  std::string pron;
  for (int i = 0; i < 300; i++) pron += "キク";  // 1800 bytes; with marks it would not fit
  WordList list({Word("名詞", "キク"), Word("名詞", "キク")});
  // Set on the node directly, because loading a feature cuts a field to 1023 bytes.
  NJDNode_set_pron(list.at(0), pron.c_str());
  set_unvoiced_vowel(list.get());
  EXPECT_TRUE(NJDNode_get_pron(list.at(0)) == pron);
  // Giving up on one pron does not end the pass.
  EXPECT_STREQ(NJDNode_get_pron(list.at(1)), "キ’ク");
}

TEST(NJDSetLongVowel, ChangesNothing) {
  WordList list({Word("名詞", "コーヒー")});
  // This copy is taken before the pass, so an edit in place would show.
  std::vector<std::string> before = list.Lines();
  njd_set_long_vowel(list.get());
  EXPECT_EQ(list.Lines(), before);
}

}  // namespace

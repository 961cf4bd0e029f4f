/*
 * Checks the pass that gives a pronunciation to words the dictionary could not read, together with
 * its kana table. A case fills a List with hand-made nodes, runs the pass on it and compares the
 * nodes that remain. A mora size of 0 is what makes the pass work out a reading: text with known
 * kana or letters becomes a フィラー, other text a pause. It also drops words with nothing to say,
 * merges neighbouring one-unit fillers, and adjusts う, です and ます by their neighbours.
 */
#include "openjtalk/njd_set_pronunciation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "openjtalk/njd_set_pronunciation_rule.h"

namespace {

// A null pron together with mora_size 0 describes a word the dictionary did not know.
struct Word {
  const char* string;
  const char* pos;
  const char* pron;
  int mora_size;
};

// Owns the nodes through njd and clears them on destruction. Copying is deleted because two copies
// would clear the same nodes.
struct List {
  NJD njd;
  List() { NJD_initialize(&njd); }
  ~List() { NJD_clear(&njd); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  void Add(const Word& word) {
    // Allocated with malloc because the C library releases list nodes with free. After the push
    // the list owns the node.
    auto* node = static_cast<NJDNode*>(std::malloc(sizeof(NJDNode)));
    NJDNode_initialize(node);
    NJDNode_set_string(node, word.string);
    // The base form is left unset and shows as "*" in Describe. The pass fills it in with the
    // surface for words of mora size 0, so that field tells which words it worked on.
    NJDNode_set_pos(node, word.pos);
    NJDNode_set_pos_group1(node, "一般");
    NJDNode_set_read(node, word.pron);
    NJDNode_set_pron(node, word.pron);
    NJDNode_set_mora_size(node, word.mora_size);
    NJDNode_set_acc(node, 1);
    NJD_push_node(&njd, node);
  }

  // "string/pos/pos_group1/orig/read/pron/mora_size" per word, joined by " ".
  std::string Describe() const {
    std::string text;
    for (const NJDNode* n = njd.head; n != nullptr; n = n->next) {
      if (!text.empty()) text += " ";
      text += std::string(NJDNode_get_string(n)) + "/" + NJDNode_get_pos(n) + "/" +
              NJDNode_get_pos_group1(n) + "/" + NJDNode_get_orig(n) + "/" + NJDNode_get_read(n) +
              "/" + NJDNode_get_pron(n) + "/" + std::to_string(NJDNode_get_mora_size(n));
    }
    return text;
  }
};

TEST(NjdSetPronunciationTable, HasTheRowsInOrder) {
  // The rows are 158 katakana, 158 hiragana, 26 small and 26 capital full-width letters and the
  // long vowel mark: 158 + 158 + 52 + 1 = 369.
  ASSERT_EQ(NJD_SET_PRONUNCIATION_KANA_COUNT, 369);
  struct Row {
    int index;
    const char* key;
    const char* pron;
    int mora_size;
  };
  // Longer keys come before their own beginnings, as ヴョ at 0 and ヴ at 7. A search that takes the
  // first fitting key would otherwise split ヴョ.
  const Row rows[] = {
      {0, "ヴョ", "ヴョ", 1},       {7, "ヴ", "ヴ", 1},       {8, "ン", "ン", 1},
      {16, "リョ", "リョ", 1},      {110, "ズィ", "ズィ", 1}, {157, "ァ", "ァ", 1},
      {158, "ゔょ", "ヴョ", 1},     {165, "ゔ", "ヴ", 1},     {169, "ゐ", "ヰ", 1},
      {206, "ふぁ", "ファ", 1},     {315, "ぁ", "ァ", 1},     {316, "ｚ", "ズィー", 2},
      {319, "ｗ", "ダブリュー", 4}, {324, "ｒ", "アール", 3}, {334, "ｈ", "エイチ", 3},
      {341, "ａ", "エー", 2},       {342, "Ｚ", "ズィー", 2}, {344, "Ｘ", "エックス", 4},
      {359, "Ｉ", "アイ", 2},       {367, "Ａ", "エー", 2},   {368, "ー", "ー", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_STREQ(njd_set_pronunciation_kana_list[row.index].key, row.key);
    EXPECT_STREQ(njd_set_pronunciation_kana_list[row.index].pron, row.pron);
    EXPECT_EQ(njd_set_pronunciation_kana_list[row.index].mora_size, row.mora_size);
  }
  // The hiragana rows read as the katakana rows.
  for (int i = 0; i < 158; ++i) {
    // Both halves keep the same order, so a row added to one needs its partner at the same offset,
    // 158 further on.
    EXPECT_STREQ(njd_set_pronunciation_kana_list[i + 158].pron,
                 njd_set_pronunciation_kana_list[i].key);
  }
  ASSERT_EQ(NJD_SET_PRONUNCIATION_SYMBOL_COUNT, 1);
  EXPECT_STREQ(njd_set_pronunciation_symbol_list[0][0], "？");
  EXPECT_STREQ(njd_set_pronunciation_symbol_list[0][1], "？");
}

TEST(NjdSetPronunciation, ReadsUnknownWords) {
  struct Case {
    Word word;
    const char* result;
  };
  // Moras are summed over the matched keys: ｘｙ is エックス (4) + ワイ (2) = 6, and きゃりー is キャ, リ, ー = 3.
  // A character without a key, such as ★, adds no sound but stays in the surface. If nothing
  // matches, the word reads as "、", except ？, which the symbol table keeps.
  const Case cases[] = {
      {{"ｘｙ", "名詞", nullptr, 0}, "ｘｙ/フィラー/*/ｘｙ/エックスワイ/エックスワイ/6"},
      {{"ＡＢ", "名詞", nullptr, 0}, "ＡＢ/フィラー/*/ＡＢ/エービー/エービー/4"},
      {{"ほげ", "名詞", nullptr, 0}, "ほげ/フィラー/*/ほげ/ホゲ/ホゲ/2"},
      {{"きゃりー", "名詞", nullptr, 0}, "きゃりー/フィラー/*/きゃりー/キャリー/キャリー/3"},
      {{"ヴァイオリン", "名詞", nullptr, 0},
       "ヴァイオリン/フィラー/*/ヴァイオリン/ヴァイオリン/ヴァイオリン/5"},
      {{"★ア", "名詞", nullptr, 0}, "★ア/フィラー/*/★ア/ア/ア/1"},
      {{"★", "記号", "★", 0}, "★/記号/一般/★/、/、/0"},
      {{"？", "記号", "？", 0}, "？/記号/一般/？/？/？/0"},
      {{"。", "記号", "。", 0}, "。/記号/一般/。/、/、/0"},
      // Words the dictionary read keep their reading.
      {{"東京", "名詞", "トーキョー", 4}, "東京/名詞/一般/*/トーキョー/トーキョー/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.string);
    List list;
    list.Add(c.word);
    njd_set_pronunciation(&list.njd);
    EXPECT_EQ(list.Describe(), c.result);
  }
}

TEST(NjdSetPronunciation, RemovesWordsWithoutPronunciation) {
  List list;
  list.Add({"東京", "名詞", "トーキョー", 4});
  // The nonzero mora size keeps the pass from working out a reading, so the word still has no
  // pronunciation and is removed. It sits in the middle to check that its neighbours are linked
  // together again.
  list.Add({"x", "名詞", nullptr, 3});  // moras but nothing to say
  list.Add({"都", "名詞", "ト", 1});
  njd_set_pronunciation(&list.njd);
  EXPECT_EQ(list.Describe(), "東京/名詞/一般/*/トーキョー/トーキョー/4 都/名詞/一般/*/ト/ト/1");
}

TEST(NjdSetPronunciation, MergesRunsOfSingleUnitFillers) {
  struct Case {
    const char* name;
    // An initializer_list only refers to its words, so these cases have to be brace-initialized in
    // place for the words to live as long as the array.
    std::initializer_list<Word> words;
    const char* result;
  };
  // What counts is one table key, not one mora or character: ｘ has four moras and ぴゃ two
  // characters, yet both merge, giving 4 + 1 + 1 = 6 moras. A filler made of several keys neither
  // absorbs its neighbours nor joins them.
  const Case cases[] = {
      {"two single units",
       {{"あ", "名詞", nullptr, 0}, {"あ", "名詞", nullptr, 0}},
       "ああ/フィラー/*/ああ/アア/アア/2"},
      {"three single units",
       {{"ｘ", "名詞", nullptr, 0}, {"ぴゃ", "名詞", nullptr, 0}, {"ー", "名詞", nullptr, 0}},
       "ｘぴゃー/フィラー/*/ｘぴゃー/エックスピャー/エックスピャー/6"},
      {"a longer filler first",
       {{"ああ", "名詞", nullptr, 0}, {"あ", "名詞", nullptr, 0}},
       "ああ/フィラー/*/ああ/アア/アア/2 あ/フィラー/*/あ/ア/ア/1"},
      {"a longer filler between",
       {{"あ", "名詞", nullptr, 0}, {"いい", "名詞", nullptr, 0}, {"う", "名詞", nullptr, 0}},
       "あ/フィラー/*/あ/ア/ア/1 いい/フィラー/*/いい/イイ/イイ/2 う/フィラー/*/う/ウ/ウ/1"},
      {"another word between",
       {{"あ", "名詞", nullptr, 0}, {"は", "助詞", "ワ", 1}, {"あ", "名詞", nullptr, 0}},
       "あ/フィラー/*/あ/ア/ア/1 は/助詞/一般/*/ワ/ワ/1 あ/フィラー/*/あ/ア/ア/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    for (const Word& word : c.words) list.Add(word);
    njd_set_pronunciation(&list.njd);
    EXPECT_EQ(list.Describe(), c.result);
  }
}

TEST(NjdSetPronunciation, AppliesTheAuxiliaryVerbRules) {
  struct Case {
    const char* name;
    Word first;
    Word second;
    const char* first_pron;
    const char* second_pron;
  };
  // Each rule is paired with cases that miss one condition. う becomes ー only as an auxiliary after
  // a verb or another auxiliary, and です or ます loses its ’ only as an auxiliary before ？.
  const Case cases[] = {
      {"verb + u", {"行こ", "動詞", "イコ", 2}, {"う", "助動詞", "ウ", 1}, "イコ", "ー"},
      {"auxiliary + u",
       {"ましょ", "助動詞", "マショ", 2},
       {"う", "助動詞", "ウ", 1},
       "マショ",
       "ー"},
      {"noun + u",
       {"東京", "名詞", "トーキョー", 4},
       {"う", "助動詞", "ウ", 1},
       "トーキョー",
       "ウ"},
      {"u that is no auxiliary",
       {"行こ", "動詞", "イコ", 2},
       {"う", "名詞", "ウ", 1},
       "イコ",
       "ウ"},
      {"desu before ？", {"です", "助動詞", "デス’", 2}, {"？", "記号", "？", 0}, "デス", "？"},
      {"masu before ？", {"ます", "助動詞", "マス’", 2}, {"？", "記号", "？", 0}, "マス", "？"},
      {"desu before 。", {"です", "助動詞", "デス’", 2}, {"。", "記号", "。", 0}, "デス’", "、"},
      {"desu that is no auxiliary",
       {"です", "名詞", "デス’", 2},
       {"？", "記号", "？", 0},
       "デス’",
       "？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    list.Add(c.first);
    list.Add(c.second);
    njd_set_pronunciation(&list.njd);
    // With exactly two words left, head and tail are surely the first and second word of the case.
    ASSERT_EQ(NJD_get_size(&list.njd), 2);
    EXPECT_STREQ(NJDNode_get_pron(list.njd.head), c.first_pron);
    EXPECT_STREQ(NJDNode_get_pron(list.njd.tail), c.second_pron);
  }
}

}  // namespace

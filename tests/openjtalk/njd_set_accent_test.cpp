/*
 * Checks two passes over a linked list of words: the phrase pass sets chain_flag, 1 to join a word
 * to the one before it and 0 to start a new accent phrase, and the type pass reads those flags to
 * compute phrase accents. Words are written as comma-separated feature texts, WordList turns them
 * into nodes, a pass changes the nodes in place, and the test reads flags or accents back. The
 * accent tests put the chain flags into the text, so they do not depend on the phrase pass having
 * run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openjtalk/njd_set_accent_phrase.h"
#include "openjtalk/njd_set_accent_type.h"
#include "support/njd_words.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::WordList;

// A feature text with the given part of speech, one-mora pron エ, accent 0.
std::string Word(const std::string& pos, const std::string& group1 = "*",
                 const std::string& group3 = "*", const std::string& cform = "*",
                 const std::string& surface = "語") {
  // The field order is fixed: surface, part of speech, three groups, conjugation type and form,
  // base form, reading, pronunciation, accent/moras, chain rule. The text stops before the chain
  // flag, which leaves the node at -1, undecided.
  return surface + "," + pos + "," + group1 + ",*," + group3 + ",*," + cform + "," + surface +
         ",エ,エ,0/1,*";
}

TEST(NJDSetAccentPhrase, RulesTableHasTwentyRows) {
  ASSERT_EQ(njd_accent_phrase_rules_size, 20u);
  // Indexed from 0, while the rule numbers in the cases below count from 1: rule 14 is flags[13],
  // a 1, and rule 15 is flags[14], a 0. Row order is part of the behaviour, because a later
  // matching rule overrides an earlier one.
  const int flags[] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1};
  for (size_t i = 0; i < 20; i++) EXPECT_EQ(njd_accent_phrase_rules[i].chain_flag, flags[i]) << i;
}

TEST(NJDSetAccentPhrase, DecidesEachWordAfterTheFirst) {
  struct Case {
    const char* name;
    std::string prev;
    std::string node;
    int chain_flag;
  };
  // The expected flag is the final outcome after all matching rules. An adverb before a particle
  // matches rule 5 (0) and then rule 9 (1), giving 1; an adverb before a verb has no such later
  // rule and stays 0.
  const Case cases[] = {
      {"noun noun", Word("名詞", "一般"), Word("名詞", "一般"), 1},
      {"noun particle", Word("名詞", "一般"), Word("助詞", "格助詞"), 1},
      {"particle noun", Word("助詞", "格助詞"), Word("名詞", "一般"), 0},
      {"adjective noun", Word("形容詞", "自立"), Word("名詞", "一般"), 0},
      {"adjectival noun noun", Word("名詞", "形容動詞語幹"), Word("名詞", "一般"), 0},
      {"verb noun", Word("動詞", "自立"), Word("名詞", "一般"), 0},
      {"adverb", Word("副詞", "一般"), Word("助詞", "格助詞"), 1},  // rule 9 after rule 5
      {"adverb verb", Word("副詞", "一般"), Word("動詞", "自立"), 0},
      {"after adverbial noun", Word("名詞", "副詞可能"), Word("名詞", "一般"), 0},
      {"auxiliary", Word("動詞", "自立"), Word("助動詞"), 1},
      {"after auxiliary", Word("助動詞"), Word("動詞", "自立"), 0},
      {"suffix noun", Word("名詞", "接尾"), Word("名詞", "一般"), 0},
      {"dependent adjective after 連用", Word("動詞", "自立", "*", "連用形"),
       Word("形容詞", "非自立"), 1},
      {"dependent adjective after て", Word("助詞", "接続助詞", "*", "*", "て"),
       Word("形容詞", "非自立"), 1},
      {"dependent verb after 連用", Word("動詞", "自立", "*", "連用形"), Word("動詞", "非自立"), 1},
      // rule 14 joins, rule 15 (noun before verb) comes later and wins
      {"dependent verb after サ変 noun", Word("名詞", "サ変接続"), Word("動詞", "非自立"), 0},
      {"noun verb", Word("名詞", "一般"), Word("動詞", "自立"), 0},
      {"symbol", Word("記号", "一般"), Word("助詞", "格助詞"), 0},
      {"prefix", Word("名詞", "一般"), Word("接頭詞", "名詞接続"), 0},
      {"surname noun", Word("名詞", "固有名詞", "姓"), Word("名詞", "固有名詞", "名"), 0},
      {"suffix", Word("名詞", "固有名詞", "姓"), Word("名詞", "接尾"), 1},
  };
  for (const Case& c : cases) {
    // Two words are enough, since a rule looks only at a word and its predecessor.
    WordList list({c.prev, c.node});
    njd_set_accent_phrase(list.get());
    EXPECT_EQ(NJDNode_get_chain_flag(list.at(0)), -1) << c.name;  // the first word is left
    EXPECT_EQ(NJDNode_get_chain_flag(list.at(1)), c.chain_flag) << c.name;
  }
}

// The pass gives every pair of words the flag of the last rule of the table
// that matches them.
TEST(NJDSetAccentPhrase, AgreesWithTheRulesTable) {
  const std::vector<std::string> poses = {"名詞",   "形容詞", "動詞",     "副詞",
                                          "接続詞", "連体詞", "助動詞",   "助詞",
                                          "記号",   "接頭詞", "フィラー", "*"};
  const std::vector<std::string> groups = {"形容動詞語幹", "副詞可能", "接尾", "非自立",
                                           "接続助詞",     "サ変接続", "*"};
  // 12 parts of speech, 7 groups and 5 variants give 420 words, so the loops below try 420 * 420 =
  // 176400 ordered pairs. A new rule that tests another value needs that value added here, or the
  // comparison never reaches it.
  std::vector<std::string> words;
  for (const std::string& pos : poses)
    for (const std::string& group1 : groups) {
      words.push_back(Word(pos, group1));
      words.push_back(Word(pos, group1, "姓"));
      words.push_back(Word(pos, group1, "名"));
      words.push_back(Word(pos, group1, "*", "連用形"));
      words.push_back(Word(pos, group1, "*", "*", "て"));
    }
  WordList list(words);
  for (int i = 0; i < list.size(); i++) {
    for (int j = 0; j < list.size(); j++) {
      // shallow copies linked as a list of two; the pass only sets chain_flag
      NJDNode prev = *list.at(i);
      NJDNode node = *list.at(j);
      prev.prev = nullptr;
      prev.next = &node;
      node.prev = &prev;
      node.next = nullptr;
      // The pass keeps a flag that is already set, so the node has to start undecided for the
      // rules to be consulted.
      node.chain_flag = -1;
      NJD njd = {&prev, &node, nullptr};
      // Stands when no rule matches: the words are joined.
      int expected = 1;
      // Walking backwards makes the first hit the last matching rule. The test compares before it
      // decrements, so the body sees size - 1 down to 0 and the unsigned index is never used after
      // wrapping.
      for (size_t r = njd_accent_phrase_rules_size; r-- > 0;) {
        if (njd_accent_phrase_rules[r].matches(&prev, &node)) {
          expected = njd_accent_phrase_rules[r].chain_flag;
          break;
        }
      }
      njd_set_accent_phrase(&njd);
      // Stops at the first mismatch, as one wrong rule could otherwise report thousands of pairs.
      ASSERT_EQ(node.chain_flag, expected) << words[i] << " | " << words[j];
    }
  }
}

TEST(NJDSetAccentPhrase, KeepsAFlagAlreadySet) {
  // Two general nouns would normally be joined with 1, so a 0 after the pass shows that the
  // appended field survived.
  WordList list({Word("名詞", "一般"), Word("名詞", "一般") + ",0"});
  njd_set_accent_phrase(list.get());
  EXPECT_EQ(NJDNode_get_chain_flag(list.at(1)), 0);
}

TEST(NJDSetAccentType, GetRule) {
  struct Case {
    const char* chain_rule;
    const char* prev_pos;
    const char* rule;
    int add;
  };
  // Alternatives are separated by "/", and "%" divides the qualifying part of speech from the
  // rule. An alternative without a qualifier fits any preceding word, so "動詞%F4@1/C1" after 名詞
  // falls through to C1. The number after "@" is the returned add, 0 when absent; if nothing fits,
  // the rule is "*".
  const Case cases[] = {
      {"C2", "名詞", "C2", 0},
      {"*", "名詞", "*", 0},
      {"名詞%F2@1/動詞%F1/形容詞%F2@0", "名詞", "F2", 1},
      {"名詞%F2@1/動詞%F1/形容詞%F2@0", "動詞", "F1", 0},
      // the qualifier is a substring: 動詞 also matches 助動詞
      {"名詞%F1/動詞%F2@0/形容詞%F2@0", "助動詞", "F2", 0},
      {"動詞%F4@1/助詞%F2@1", "名詞", "*", 0},
      {"P2@3", "形容詞", "P2", 3},
      {"動詞%F4@1/C1", "名詞", "C1", 0},
  };
  for (const Case& c : cases) {
    char rule[NJD_SET_ACCENT_TYPE_RULE_SIZE];
    EXPECT_EQ(get_rule(c.chain_rule, c.prev_pos, rule, sizeof(rule)), c.add) << c.chain_rule;
    EXPECT_STREQ(rule, c.rule) << c.chain_rule;
  }
}

// A word of the given surface, pos and pos_group1, with accent, moras,
// chain rule and chain flag.
std::string Word(const std::string& surface, const std::string& pos, const std::string& group1,
                 int acc, int moras, const std::string& chain_rule, int chain_flag) {
  // One エ per mora keeps the pronunciation in step with the mora count written after the accent.
  std::string pron;
  for (int i = 0; i < moras; i++) pron += "エ";
  return surface + "," + pos + "," + group1 + ",*,*,*,*," + surface + "," + pron + "," + pron +
         "," + std::to_string(acc) + "/" + std::to_string(moras) + "," + chain_rule + "," +
         std::to_string(chain_flag);
}

std::string Accents(WordList& list) {
  std::string text;
  for (int i = 0; i < list.size(); i++) {
    if (!text.empty()) text += " ";
    text += std::to_string(NJDNode_get_acc(list.at(i)));
  }
  return text;
}

TEST(NJDSetAccentType, CombinesThePhraseAccent) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* accents;
  };
  // The result is stored in the first word of the phrase, and later words keep their own accent.
  // C2 after three moras gives 3 + 1 = 4, and C1 gives 3 moras + accent 2 = 5. In the last case
  // the word before C is a verb, so F3@1 applies: 2 + 2 moras + 1 = 5, where the noun's F1 would
  // have left 1.
  const Case cases[] = {
      {"C2 after three moras",
       {Word("A", "名詞", "一般", 0, 3, "*", -1), Word("B", "名詞", "接尾", 1, 1, "C2", 1)},
       "4 1"},
      {"C1 adds the word's accent",
       {Word("A", "名詞", "一般", 2, 3, "*", -1), Word("B", "名詞", "一般", 2, 2, "C1", 1)},
       "5 2"},
      {"F2@1 on a flat top",
       {Word("A", "名詞", "一般", 0, 2, "*", -1),
        Word("B", "助詞", "格助詞", 0, 1, "名詞%F2@1", 1)},
       "3 0"},
      {"F2@1 on an accented top",
       {Word("A", "名詞", "一般", 1, 2, "*", -1),
        Word("B", "助詞", "格助詞", 0, 1, "名詞%F2@1", 1)},
       "1 0"},
      {"P1 with a flat word",
       {Word("A", "接頭詞", "名詞接続", 1, 1, "*", -1), Word("B", "名詞", "一般", 0, 2, "P1", 1)},
       "0 0"},
      {"F5",
       {Word("A", "名詞", "一般", 2, 2, "*", -1), Word("B", "助詞", "係助詞", 0, 1, "F5", 1)},
       "0 0"},
      {"a new phrase keeps its own accent",
       {Word("A", "名詞", "一般", 0, 3, "*", -1), Word("B", "名詞", "一般", 2, 2, "C2", 0)},
       "0 2"},
      {"the rule reads the preceding word's pos",
       {Word("A", "名詞", "一般", 1, 2, "*", -1), Word("B", "動詞", "自立", 0, 2, "*", 1),
        Word("C", "助詞", "格助詞", 0, 1, "名詞%F1/動詞%F3@1", 1)},
       "5 0 0"},
  };
  for (const Case& c : cases) {
    WordList list(c.words);
    njd_set_accent_type(list.get());
    EXPECT_EQ(Accents(list), c.accents) << c.name;
  }
}

TEST(NJDSetAccentType, NumeralsBeforeUnits) {
  // The chain rule is "*", so the changes below come from the handling of numerals and not from a
  // combination rule.
  auto su = [](const char* surface, int acc, int moras, int flag) {
    return Word(surface, "名詞", "数", acc, moras, "*", flag);
  };
  struct Case {
    std::vector<std::string> words;
    const char* accents;
  };
  // 二百 gets 1 + 2 = 3, its last mora, and 四千 gets 2 + 1 = 3, the first mora of 千. 五十 keeps accent
  // 1 on its own but becomes flat when another numeral follows, even one that starts a new phrase.
  const Case cases[] = {
      {{su("三", 0, 2, -1), su("百", 2, 2, 1)}, "1 2"},
      {{su("二", 1, 1, -1), su("百", 2, 2, 1)}, "3 2"},
      {{su("七", 1, 2, -1), su("百", 2, 2, 1)}, "2 2"},
      {{su("五", 1, 1, -1), su("十", 1, 2, 1), su("一", 2, 2, 0)}, "0 1 2"},
      {{su("五", 1, 1, -1), su("十", 1, 2, 1)}, "1 1"},
      {{su("四", 1, 2, -1), su("千", 1, 2, 1)}, "3 1"},
      {{su("六", 2, 2, -1), su("億", 1, 2, 1)}, "2 1"},
      {{su("三", 0, 2, -1), su("兆", 1, 2, 1)}, "1 1"},
      // a phrase-starting 十 before a numeral is flat
      {{su("十", 1, 2, -1), su("五", 1, 1, 0)}, "0 1"},
  };
  for (const Case& c : cases) {
    WordList list(c.words);
    njd_set_accent_type(list.get());
    EXPECT_EQ(Accents(list), c.accents) << c.words.front();
  }
}

TEST(NJDSetAccentType, NegativeAccentWarnsAndBecomesZero) {
  // The add of -5 outweighs the single mora before B and pushes the accent below zero.
  WordList list(
      {Word("A", "名詞", "一般", 0, 1, "*", -1), Word("B", "名詞", "一般", 0, 1, "F4@-5", 1)});
  // The capture runs the pass to its end, so the accents read afterwards are final. The whole text
  // is compared, which means a second warning would fail too.
  EXPECT_EQ(CaptureStderr([&] { njd_set_accent_type(list.get()); }),
            "WARNING: NJDNode_set_acc() in njd_node: Accent must be positive value.\n");
  EXPECT_EQ(Accents(list), "0 0");
}

}  // namespace

/*
 * Checks the pass that turns runs of numeral words into spoken numbers, along with the tables it
 * uses. Cases name words by surface, Words looks up their dictionary features, ExpectCases runs
 * the pass on a fresh list and compares a one-line summary of what is left. The pass may insert
 * units, drop zeros and commas, or merge a number with its counter, so the output often has a
 * different number of words than the input. The lookup of counter rules is checked separately
 * against a plain scan of the same tables.
 */
#include "openjtalk/njd_set_digit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "openjtalk/njd_set_digit_rule.h"
#include "support/njd_words.h"

namespace {

using quorlith::testing::WordList;

// Dictionary features of numerals, counters and signs as they stand after
// the pronunciation pass (which turns the signs' pron into "、").
const std::map<std::string, std::string>& Features() {
  // Built on the first call and deliberately never deleted, so no destructor runs at program exit.
  // The entries carry no chain flag, which is why words the pass does not decide show -1 in the
  // summaries.
  static const auto* features = new std::map<std::string, std::string>{
      {"０", "０,名詞,数,*,*,*,*,０,ゼロ,ゼロ,1/2,C3"},
      {"１", "１,名詞,数,*,*,*,*,１,イチ,イチ,2/2,C3"},
      {"２", "２,名詞,数,*,*,*,*,２,ニ,ニ,1/1,C3"},
      {"３", "３,名詞,数,*,*,*,*,３,サン,サン,0/2,C3"},
      {"４", "４,名詞,数,*,*,*,*,４,ヨン,ヨン,1/2,C1"},
      {"５", "５,名詞,数,*,*,*,*,５,ゴ,ゴ,1/1,C3"},
      {"６", "６,名詞,数,*,*,*,*,６,ロク,ロク,2/2,C3"},
      {"８", "８,名詞,数,*,*,*,*,８,ハチ,ハチ,2/2,C3"},
      {"一", "一,名詞,数,*,*,*,*,一,イチ,イチ,2/2,C3"},
      {"二", "二,名詞,数,*,*,*,*,二,ニ,ニ,1/1,C3"},
      {"三", "三,名詞,数,*,*,*,*,三,サン,サン,0/2,C3"},
      {"六", "六,名詞,数,*,*,*,*,六,ロク,ロク,2/2,C3"},
      {"百", "百,名詞,数,*,*,*,*,百,ヒャク,ヒャク,2/2,C3"},
      {"千", "千,名詞,数,*,*,*,*,千,セン,セン,1/2,C3"},
      {"，", "，,記号,数,*,*,*,*,，,、,、,0/0,*"},
      {"．", "．,記号,数,*,*,*,*,．,、,、,0/0,*"},
      {"本", "本,名詞,接尾,助数詞,*,*,*,本,ホン,ホン,1/2,C3"},
      {"日", "日,名詞,接尾,助数詞,*,*,*,日,ニチ,ニチ,1/2,C3"},
      {"人", "人,名詞,接尾,助数詞,*,*,*,人,ニン,ニン,1/2,C3"},
      {"株", "株,名詞,接尾,助数詞,*,*,*,株,カブ,カブ,0/2,C3"},
      {"４月", "４月,名詞,副詞可能,*,*,*,*,４月,シガツ,シガツ,3/3,C2"},
      {"−", "−,記号,一般,*,*,*,*,−,、,、,0/0,*"},
      {"番号", "番号,名詞,一般,*,*,*,*,番号,バンゴウ,バンゴー,3/4,C1"},
  };
  return *features;
}

// One word per entry of words, separated by " ".
std::vector<std::string> Words(const std::string& words) {
  std::vector<std::string> features;
  size_t begin = 0;
  // The bound is <= because begin ends up one past the size after the last word. For "三 本", 7
  // bytes in UTF-8, begin goes 0, 4, 8 and the loop stops.
  while (begin <= words.size()) {
    size_t end = words.find(' ', begin);
    if (end == std::string::npos) end = words.size();
    // at() throws for a surface missing from the map, so a typing error or a double space fails
    // the test instead of adding a blank word.
    features.push_back(Features().at(words.substr(begin, end - begin)));
    begin = end + 1;
  }
  return features;
}

std::vector<std::string> Repeat(const std::string& first, const std::string& rest, int count) {
  // first is counted in count, so the loop starts at 1 and Repeat("１", "０", 72) yields a 1
  // followed by 71 zeros.
  std::vector<std::string> features = {Features().at(first)};
  for (int i = 1; i < count; i++) features.push_back(Features().at(rest));
  return features;
}

TEST(NJDSetDigitRule, TablesHaveTheirRows) {
  // The sizes are asserted before the last rows are indexed, since a shorter table would be read
  // out of bounds.
  ASSERT_EQ(njd_digit_list_size, 38u);
  EXPECT_STREQ(njd_digit_list[0].surface, "○");
  EXPECT_STREQ(njd_digit_list[0].canonical, "〇");
  EXPECT_STREQ(njd_digit_list[1].surface, "１");
  EXPECT_STREQ(njd_digit_list[1].canonical, "一");
  EXPECT_STREQ(njd_digit_list[33].surface, "ニ");  // katakana
  EXPECT_EQ(njd_digit_list[33].value, 2);
  EXPECT_STREQ(njd_digit_list[37].surface, "く");
  EXPECT_EQ(njd_digit_list[37].value, 9);

  // Row k stands for 10 to the power 4k: 𥝱 in row 6 is 10^24 and 無量大数 in row 17 is 10^68. Moving a
  // row would change the value of the numbers read with it.
  EXPECT_STREQ(njd_digit_large_unit_features[6], "𥝱,名詞,数,*,*,*,*,𥝱,ジョ,ジョ,1/1,*");
  EXPECT_STREQ(njd_digit_large_unit_features[17],
               "無量大数,名詞,数,*,*,*,*,無量大数,ムリョウタイスウ,ムリョータイスー,6/7,*");
  EXPECT_EQ(njd_digit_numeral_words_size, 12u);
  EXPECT_EQ(njd_digit_unit_words_size, 20u);

  ASSERT_EQ(njd_digit_counter_reading_rules_size, 10u);
  // Sizes are listed in rule order, and that order matters because the first rule holding a
  // counter wins.
  const size_t counter_sizes[] = {10, 4, 4, 2, 1, 142, 135, 35, 5, 32};
  const size_t reading_sizes[] = {1, 2, 3, 2, 3, 5, 3, 3, 2, 1};
  for (size_t i = 0; i < 10; i++) {
    EXPECT_EQ(njd_digit_counter_reading_rules[i].counter_size, counter_sizes[i]) << i;
    EXPECT_EQ(njd_digit_counter_reading_rules[i].reading_size, reading_sizes[i]) << i;
  }
  const NJDDigitCounterReadingRule& list_a = njd_digit_counter_reading_rules[5];
  EXPECT_STREQ(list_a.counters[0], "個");
  EXPECT_STREQ(list_a.counters[141], "頭身");
  EXPECT_STREQ(list_a.readings[4].pron, "ヒャッ");
  EXPECT_STREQ(njd_digit_counter_reading_rules[6].counters[134], "車種");
  EXPECT_STREQ(njd_digit_counter_reading_rules[9].counters[31], "品目");

  ASSERT_EQ(njd_digit_counter_voicing_rules_size, 4u);
  EXPECT_EQ(njd_digit_counter_voicing_rules[0].counter_size, 22u);
  EXPECT_EQ(njd_digit_counter_voicing_rules[1].voicing_size, 9u);
  EXPECT_STREQ(njd_digit_counter_voicing_rules[3].counters[0], "階");

  EXPECT_EQ(njd_digit_voiced_kana_size, 20u);
  EXPECT_EQ(njd_digit_half_voiced_kana_size, 5u);
  ASSERT_EQ(njd_digit_native_counter_list_size, 62u);
  EXPECT_STREQ(njd_digit_native_counter_list[0].key, "棟");
  EXPECT_STREQ(njd_digit_native_counter_list[61].value, "ガサネ");
  EXPECT_EQ(njd_digit_day_features_size, 10u);
  EXPECT_EQ(njd_digit_day_span_features_size, 10u);
}

struct Case {
  std::vector<std::string> words;
  std::string summary;  // "string pron acc/mora chain_flag" per word
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The pass rewrites and removes nodes, so each case needs its own list.
    WordList list(c.words);
    njd_set_digit(list.get());
    EXPECT_EQ(list.Summary(), c.summary) << c.words.front();
  }
}

// The first rule whose counters hold counter, by scanning every rule.
template <typename Rule>
long FirstRuleByScan(const Rule* rules, size_t size, const std::string& counter) {
  // Deliberately simple and slow: it serves as the reference for the real lookup, so it should not
  // share code with it. The result is -1 when no rule holds the counter.
  for (size_t i = 0; i < size; i++)
    for (size_t j = 0; j < rules[i].counter_size; j++)
      if (counter == rules[i].counters[j]) return static_cast<long>(i);
  return -1;
}

TEST(NJDSetDigitRule, FindsTheFirstRulesOfEveryCounter) {
  // Starts with strings that probe the edges of the lookup, such as a doubled 本本. The loops then
  // add the counters of both tables, and each is looked up in both, so a counter present in only
  // one of them is covered as well.
  std::vector<std::string> counters = {"", "*", "語", "本本", "キ"};
  for (size_t i = 0; i < njd_digit_counter_reading_rules_size; i++)
    for (size_t j = 0; j < njd_digit_counter_reading_rules[i].counter_size; j++)
      counters.push_back(njd_digit_counter_reading_rules[i].counters[j]);
  for (size_t i = 0; i < njd_digit_counter_voicing_rules_size; i++)
    for (size_t j = 0; j < njd_digit_counter_voicing_rules[i].counter_size; j++)
      counters.push_back(njd_digit_counter_voicing_rules[i].counters[j]);
  for (const std::string& counter : counters) {
    // Neither a row index nor the -1 for no match, so an output the lookup forgot to write cannot
    // pass by chance.
    long reading = -2;
    long voicing = -2;
    njd_digit_find_counter_rules(counter.c_str(), &reading, &voicing);
    EXPECT_EQ(reading, FirstRuleByScan(njd_digit_counter_reading_rules,
                                       njd_digit_counter_reading_rules_size, counter))
        << counter;
    EXPECT_EQ(voicing, FirstRuleByScan(njd_digit_counter_voicing_rules,
                                       njd_digit_counter_voicing_rules_size, counter))
        << counter;
  }
}

TEST(NJDSetDigit, ReadsRunsAsNumbers) {
  // In １２３４ the 1 before 千 is not spoken, so 千 stands alone, while 百 and 十 join their digits with
  // flag 1 and the digits 二, 三 and 四 start phrases with 0. In digit-by-digit reading ニ is
  // lengthened to ニー so that it fills two moras like its neighbours. An accent of 3/2 is intended
  // there: it counts across the pair and falls on the first mora of the second digit.
  ExpectCases({
      {Words("１ ２ ３ ４"),
       "千 セン 1/2 -1 | 二 ニ 1/1 0 | 百 ヒャク 2/2 1 | 三 サン 0/2 0 | 十 ジュー 1/2 1 | "
       "四 ヨン 1/2 0"},
      // commas at positions 3 and 7 from the right: 百万
      {Words("１ ， ０ ０ ０ ， ０ ０ ０"), "百 ヒャク 2/2 -1 | 万 マン 1/2 -1"},
      // a comma at position 2 splits the run before it
      {Words("１ ２ ， ３ ４"),
       "十 ジュー 1/2 -1 | 二 ニ 1/1 0 | ， 、 0/0 -1 | 三 サン 0/2 0 | 十 ジュー 1/2 1 | "
       "四 ヨン 1/2 0"},
      // a leading zero: digit by digit, in pairs with the nucleus on the third mora
      {Words("０ １ ２ ０"), "０ ゼロ 3/2 0 | 一 イチ 2/2 1 | 二 ニー 3/2 0 | ０ ゼロ 1/2 1"},
      // decimals: テン joins the integer part, the fraction is read digit by digit
      {Words("３ ． １ ４"), "三 サン 0/2 0 | ． テン 0/2 1 | 一 イチ 3/2 0 | 四 ヨン 1/2 1"},
      {Words("６ ． ５"), "六 ロク 1/2 0 | ． テン 0/2 1 | 五 ゴ 1/1 -1"},
      {Words("１ ． ５"), "一 イッ 1/2 0 | ． テン 0/2 1 | 五 ゴ 1/1 -1"},
      {Words("０ ． ５"), "０ レー 1/2 0 | ． テン 0/2 1 | 五 ゴ 1/1 -1"},
      // a dash or 番号 before a run reads it digit by digit
      {Words("− １ ２ ３ ４"),
       "− 、 0/0 -1 | 一 イチ 3/2 0 | 二 ニー 1/2 1 | 三 サン 3/2 0 | 四 ヨン 1/2 1"},
      {Words("番号 １ ２"), "番号 バンゴー 3/4 -1 | 一 イチ 3/2 0 | 二 ニー 1/2 1"},
      // a counter after it makes up for the dash
      {Words("− １ ２ 本"), "− 、 0/0 -1 | 十 ジュー 1/2 -1 | 二 ニ 1/1 0 | 本 ホン 1/2 1"},
  });
}

TEST(NJDSetDigit, LongRunsUpToTheHighestUnit) {
  // The highest unit is 10^68 and takes up to four digits, so 68 + 4 = 72 digits is the longest
  // run that can be read as a number. Here that is 10^71, one thousand times 無量大数.
  WordList longest(Repeat("１", "０", 72));
  njd_set_digit(longest.get());
  EXPECT_EQ(longest.Summary(), "千 セン 1/2 -1 | 無量大数 ムリョータイスー 6/7 -1");

  // One digit more has no unit left, so the run is read digit by digit and all 73 words remain.
  WordList too_long(Repeat("１", "０", 73));
  njd_set_digit(too_long.get());
  ASSERT_EQ(too_long.size(), 73);
  EXPECT_EQ(std::string(NJDNode_get_string(too_long.at(0))), "一");
  EXPECT_EQ(std::string(NJDNode_get_pron(too_long.at(0))), "イチ");
  EXPECT_EQ(std::string(NJDNode_get_pron(too_long.at(72))), "ゼロ");
}

TEST(NJDSetDigit, CountersAndUnitsChangeTheirSounds) {
  // Numeral and counter change independently: 六本 alters both (ロク to ロッ, ホン to ポン), while 三本 alters
  // only the counter. The accent depends on the follower too, as 六 is 1/2 before 本 but 0/2 before
  // 百.
  ExpectCases({
      {Words("三 本"), "三 サン 0/2 0 | 本 ボン 1/2 1"},
      {Words("六 本"), "六 ロッ 1/2 0 | 本 ポン 1/2 1"},
      {Words("一 本"), "一 イッ 1/2 0 | 本 ポン 1/2 1"},
      {Words("六 百"), "六 ロッ 0/2 0 | 百 ピャク 2/2 1"},
      {Words("三 千"), "三 サン 0/2 0 | 千 ゼン 1/2 1"},
      // a native counter: 一 reads ヒト
      {Words("一 株"), "一 ヒト 0/2 0 | 株 カブ 0/2 1"},
  });
}

TEST(NJDSetDigit, DaysAndPeopleBecomeOneWord) {
  // The reading of １日 depends on the word before it: ツイタチ after a month, イチニチ without one. ２０日 and
  // １４日 collapse into a single word, but ２４日 stays two, 二十 and 四日, each with its own accent.
  ExpectCases({
      {Words("４月 １ 日"), "４月 シガツ 3/3 -1 | 一日 ツイタチ 4/4 0"},
      {Words("１ 日"), "一日 イチニチ 4/4 0"},
      {Words("２ ０ 日"), "二十日 ハツカ 0/3 0"},
      {Words("２ ４ 日"), "二十 ニジュー 1/3 0 | 四日 ヨッカ 0/3 0"},
      {Words("１ ４ 日"), "十四日 ジューヨッカ 1/5 -1"},
      {Words("一 人"), "一人 ヒトリ 2/3 0"},
      {Words("二 人"), "二人 フタリ 3/3 0"},
  });
}

TEST(NJDSetDigit, LeavesWordsWithoutNumeralsAlone) {
  // Neither word has 数 in its first group. The ． here is a full stop, unlike the one in the
  // feature map, and must not become テン.
  WordList list({"東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2",
                 "．,記号,句点,*,*,*,*,．,、,、,0/0,*"});
  njd_set_digit(list.get());
  EXPECT_EQ(list.Summary(), "東京 トーキョー 0/4 -1 | ． 、 0/0 -1");
}

}  // namespace

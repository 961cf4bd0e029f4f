/*
 * Builds labels straight from hand-written words, without a dictionary, and checks the text lines,
 * the warnings and the two record forms that stand for the lines. Label pushes the words, makes
 * the lines and captures what is printed; Field cuts one section out of a line for comparison. The
 * record tests turn records and lines into a common notation, so that each form is checked against
 * the other. The last tests change a finished label through its pointers to show when the record
 * functions refuse it.
 */
#include "openjtalk/jpcommon_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "openjtalk/jpcommon_label_rule.h"
#include "support/label_lines.h"
#include "support/printed_text.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::LabelPhonemes;
using quorlith::testing::PrintedText;

// The defaults describe a flat noun without conjugation that opens its own accent phrase and
// causes no warning, so a test names only what matters to it.
struct Word {
  std::string pron;
  std::string pos = "名詞-普通名詞";
  std::string ctype = "*";
  std::string cform = "*";
  int acc = 0;
  int chain_flag = 0;
};

// Owns one C label from initialize to clear. Copying is deleted because two objects would then
// clear the same memory.
class Label {
 public:
  Label() { JPCommonLabel_initialize(&label_); }
  ~Label() { JPCommonLabel_clear(&label_); }
  Label(const Label&) = delete;
  Label& operator=(const Label&) = delete;

  // Pushes the words and makes the lines; returns what was printed to stderr.
  std::string Make(const std::vector<Word>& words) {
    // Pushing and making are captured together, since warnings come from both steps and the tests
    // compare their order too.
    return CaptureStderr([&] {
      for (const Word& w : words)
        JPCommonLabel_push_word(&label_, w.pron.c_str(), w.pos.c_str(), w.ctype.c_str(),
                                w.cform.c_str(), w.acc, w.chain_flag);
      JPCommonLabel_make(&label_);
    });
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    // Without a label the array is null and the size 0, so the loop never touches it.
    char** feature = JPCommonLabel_get_feature(&label_);
    for (int i = 0; i < JPCommonLabel_get_size(&label_); i++) lines.emplace_back(feature[i]);
    return lines;
  }

  std::string Phonemes() { return LabelPhonemes(Lines()); }

  JPCommonLabel* get() { return &label_; }

 private:
  JPCommonLabel label_;
};

// The text of one field ("/A:" ... up to the next "/") of a label line.
std::string Field(const std::string& line, const std::string& name) {
  // The slash and the colon are part of the search, so a letter inside a phoneme or another
  // section is not taken for the name.
  size_t begin = line.find("/" + name + ":");
  if (begin == std::string::npos) return "";
  size_t end = line.find('/', begin + 1);
  // The leading slash is left out, giving for example "A:-4+1+5". K is the last section and has no
  // slash after it, so it runs to the end of the line.
  return line.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

TEST(JPCommonLabelRule, TablesHaveTheirRows) {
  // Size, first row and last row are checked, so a lost or added row shows at once. A null
  // phoneme2 marks a mora of a single phoneme, such as ン.
  ASSERT_EQ(jpcommon_mora_list_size, 162u);
  EXPECT_STREQ(jpcommon_mora_list[0].kana, "ヴョ");
  EXPECT_STREQ(jpcommon_mora_list[0].phoneme1, "by");
  EXPECT_STREQ(jpcommon_mora_list[0].phoneme2, "o");
  EXPECT_STREQ(jpcommon_mora_list[8].kana, "ン");
  EXPECT_STREQ(jpcommon_mora_list[8].phoneme1, "N");
  EXPECT_EQ(jpcommon_mora_list[8].phoneme2, nullptr);
  EXPECT_STREQ(jpcommon_mora_list[161].kana, "ァ");
  EXPECT_STREQ(jpcommon_mora_list[161].phoneme1, "a");
  EXPECT_EQ(jpcommon_mora_list[161].phoneme2, nullptr);

  ASSERT_EQ(jpcommon_pos_list_size, 33u);
  EXPECT_STREQ(jpcommon_pos_list[0].name, "その他");
  EXPECT_STREQ(jpcommon_pos_list[0].code, "xx");
  EXPECT_STREQ(jpcommon_pos_list[32].name, "フィラー");
  EXPECT_STREQ(jpcommon_pos_list[32].code, "25");
  ASSERT_EQ(jpcommon_ctype_list_size, 12u);
  EXPECT_STREQ(jpcommon_ctype_list[2].name, "サ行変格");
  EXPECT_STREQ(jpcommon_ctype_list[2].code, "4");
  ASSERT_EQ(jpcommon_cform_list_size, 8u);
  EXPECT_STREQ(jpcommon_cform_list[7].name, "連用形");
  EXPECT_STREQ(jpcommon_cform_list[7].code, "1");
}

TEST(JPCommonLabel, SingleWordLines) {
  Label label;
  EXPECT_EQ(label.Make({{.pron = "コンニチワ", .pos = "感動詞", .acc = 0}}), "");
  std::vector<std::string> lines = label.Lines();
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0],
            "xx^xx-sil+k=o/A:xx+xx+xx/B:xx-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
            "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:5_5%0_xx_xx/H:xx_xx/I:xx-xx@xx+xx&xx-xx|xx+xx"
            "/J:1_5/K:1+1-5");
  // 09 is the code of 感動詞. Accent 0 is written as the mora count, so F begins 5_5 and A begins
  // with 1 - 5 = -4.
  EXPECT_EQ(lines[2],
            "sil^k-o+N=n/A:-4+1+5/B:xx-xx_xx/C:09_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
            "/F:5_5#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5");
  EXPECT_EQ(lines[10],
            "w^a-sil+xx=xx/A:xx+xx+xx/B:xx-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:5_5!0_xx-xx"
            "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:xx_xx%xx_xx_xx/H:1_5/I:xx-xx@xx+xx&xx-xx|xx+xx"
            "/J:xx_xx/K:1+1-5");
  EXPECT_EQ(label.Phonemes(), "sil k o N n i ch i w a sil");
  // The last mora: position 5 of 5.
  EXPECT_EQ(Field(lines[9], "A"), "A:0+5+1");
}

TEST(JPCommonLabel, PauseBetweenWordsOpensABreathGroup) {
  Label label;
  // The comma becomes no word of its own: it puts pau between the phonemes and splits the
  // utterance into two breath groups, hence K:2+2-2.
  EXPECT_EQ(
      label.Make({{.pron = "カ", .acc = 1},
                  {.pron = "、", .pos = "記号"},
                  {.pron = "キ", .pos = "動詞", .ctype = "五段", .cform = "基本形", .acc = 1}}),
      "");
  std::vector<std::string> lines = label.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(label.Phonemes(), "sil k a pau k i sil");
  EXPECT_EQ(lines[3],
            "k^a-pau+k=i/A:xx+xx+xx/B:02-xx_xx/C:xx_xx+xx/D:20+1_2/E:1_1!0_xx-xx"
            "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:1_1%0_xx_xx/H:1_1/I:xx-xx@xx+xx&xx-xx|xx+xx"
            "/J:1_1/K:2+2-2");
  // The closing 0 of E says that a pause separates this phrase from the one before it.
  EXPECT_EQ(lines[4],
            "a^pau-k+i=sil/A:0+1+1/B:02-xx_xx/C:20_1+2/D:xx+xx_xx/E:1_1!0_xx-0"
            "/F:1_1#0_xx@1_1|1_1/G:xx_xx%xx_xx_xx/H:1_1/I:1-1@2+1&2-1|2+1/J:xx_xx/K:2+2-2");
  // Before the pause: the next phrase follows a pause (g4 0).
  EXPECT_EQ(Field(lines[1], "G"), "G:1_1%0_xx_0");
}

TEST(JPCommonLabel, ChainedWordsShareAnAccentPhrase) {
  Label label;
  // ガ joins カ by its chain flag and the phrase keeps the accent of its first word, 2, whatever ガ
  // has. キ opens a second phrase in the same breath group, as no pause comes between.
  label.Make({{.pron = "カ", .acc = 2},
              {.pron = "ガ", .pos = "助詞-格助詞", .chain_flag = 1},
              {.pron = "キ", .acc = 1, .chain_flag = 0}});
  std::vector<std::string> lines = label.Lines();
  EXPECT_EQ(label.Phonemes(), "sil k a g a k i sil");
  // The phrase has 2 moras and accent 2, is first of two, and starts at mora 1 from the front and
  // 3 from the back of the group.
  EXPECT_EQ(Field(lines[2], "F"), "F:2_2#0_xx@1_2|1_3");
  EXPECT_EQ(Field(lines[2], "G"), "G:1_1%0_xx_1");  // no pause before the next phrase
  EXPECT_EQ(Field(lines[4], "C"), "C:13_xx+xx");
  EXPECT_EQ(Field(lines[6], "E"), "E:2_2!0_xx-1");
  // The second phrase begins at mora 3 of 3, after the two moras of カガ.
  EXPECT_EQ(Field(lines[6], "F"), "F:1_1#0_xx@2_1|3_1");
  EXPECT_EQ(Field(lines[6], "K"), "K:1+2-3");
}

TEST(JPCommonLabel, QuestionMarksThePhraseBeforeIt) {
  Label label;
  // The question mark does two things: it flags the phrase before it and then acts as a pause, so
  // pau appears here as it does for a comma.
  label.Make({{.pron = "カ", .acc = 1}, {.pron = "？", .pos = "記号"}, {.pron = "キ", .acc = 1}});
  std::vector<std::string> lines = label.Lines();
  ASSERT_EQ(label.Phonemes(), "sil k a pau k i sil");
  EXPECT_EQ(Field(lines[2], "F"), "F:1_1#1_xx@1_1|1_1");
  // The opening silence describes the phrase to come, so the flag shows in its G; later it shows
  // in the E of the phrase that follows.
  EXPECT_EQ(Field(lines[0], "G"), "G:1_1%1_xx_xx");
  EXPECT_EQ(Field(lines[4], "E"), "E:1_1!1_xx-0");
  EXPECT_EQ(Field(lines[4], "F"), "F:1_1#0_xx@1_1|1_1");
}

TEST(JPCommonLabel, LongVowelAndDevoicingMarks) {
  Label label;
  // ー repeats the vowel before it, and ’ turns the vowel before it into its devoiced capital.
  EXPECT_EQ(label.Make({{.pron = "カー"}, {.pron = "キ’ク", .chain_flag = 1}}), "");
  EXPECT_EQ(label.Phonemes(), "sil k a a k I k u sil");
  std::vector<std::string> lines = label.Lines();
  EXPECT_EQ(Field(lines[3], "A"), "A:-2+2+3");  // ー is a mora of its own
  EXPECT_EQ(Field(lines[3], "K"), "K:1+1-4");
}

TEST(JPCommonLabel, Warnings) {
  struct Case {
    std::vector<Word> words;
    std::string phonemes;
    std::string warnings;
  };
  const std::string prefix = "WARNING: JPCommonLabel_push_word() in jpcommon_label: ";
  // The phonemes show what survives each odd input. A leading mark is skipped and the rest of the
  // word kept, while an unknown character drops the rest of its word, so キ is lost after Ａ. A
  // trailing pause vanishes without a warning, and two pauses in a row count as one. A mark at the
  // start of a word cannot reach back into the word before, as ’キ after カ shows.
  const Case cases[] = {
      {{{.pron = "、"}, {.pron = "カ"}},
       "sil k a sil",
       "WARNING: JPCommonLabel_insert_pause() in jpcommon_label: First mora should not be short "
       "pause.\n"},
      {{{.pron = "カ"}, {.pron = "、"}}, "sil k a sil", ""},
      {{{.pron = "カ"}, {.pron = "、"}, {.pron = "、"}, {.pron = "キ"}}, "sil k a pau k i sil", ""},
      {{{.pron = "？"}, {.pron = "カ"}},
       "sil k a sil",
       prefix + "First mora should not be question flag.\n" +
           "WARNING: JPCommonLabel_insert_pause() in jpcommon_label: First mora should not be "
           "short pause.\n"},
      {{{.pron = "ーカ"}}, "sil k a sil", prefix + "First mora should not be long vowel symbol.\n"},
      {{{.pron = "’カ"}}, "sil k a sil", prefix + "First mora should not be unvoice flag.\n"},
      {{{.pron = "カ"}, {.pron = "’キ"}},
       "sil k a k i sil",
       prefix + "First mora should not be unvoice flag.\n"},
      {{{.pron = "カＡキ"}}, "sil k a sil", prefix + "Ａキ is wrong mora list.\n"},
      {{{.pron = "ン’"}},
       "sil N sil",
       "WARNING: JPCommonLabelPhoneme_convert_unvoice() in jpcommon_label: N cannot be "
       "unvoiced.\n"},
      {{{.pron = "カ", .pos = "品詞", .ctype = "型", .cform = "形"}},
       "sil k a sil",
       "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: 品詞 is unknown POS.\n"
       "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: 型 is unknown conjugation "
       "type.\n"
       "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: 形 is unknown conjugation "
       "form .\n"},
  };
  for (const Case& c : cases) {
    Label label;
    // The whole of stderr is compared, so an extra warning or a changed order fails as well.
    EXPECT_EQ(label.Make(c.words), c.warnings) << c.phonemes;
    EXPECT_EQ(label.Phonemes(), c.phonemes);
  }
}

TEST(JPCommonLabel, NoPhonemeGivesNoLines) {
  Label label;
  EXPECT_EQ(label.Make({{.pron = "、"}}),
            "WARNING: JPCommonLabel_make() in jcomon_label: No phoneme.\n");
  // The label still answers after a failed make, with size 0 and a null array.
  EXPECT_EQ(JPCommonLabel_get_size(label.get()), 0);
  EXPECT_EQ(JPCommonLabel_get_feature(label.get()), nullptr);
}

TEST(JPCommonLabel, LongPhrasesClamp) {
  std::string sixty;
  for (int i = 0; i < 60; i++) sixty += "ア";
  Label flat;
  flat.Make({{.pron = sixty, .acc = 0}});
  std::vector<std::string> lines = flat.Lines();
  ASSERT_EQ(lines.size(), 62u);
  // The true values are 1 - 60 = -59, 1 and 60; the first and last are held at -49 and 49.
  EXPECT_EQ(Field(lines[1], "A"), "A:-49+1+49");
  EXPECT_EQ(Field(lines[60], "A"), "A:0+49+1");
  // The limits differ by field: mora count and accent stop at 49, while the phrase's place in the
  // breath group can still show 60.
  EXPECT_EQ(Field(lines[1], "F"), "F:49_49#0_xx@1_1|1_60");
  EXPECT_EQ(Field(lines[1], "I"), "I:1-60@1+1&1-1|1+60");
  EXPECT_EQ(Field(lines[0], "K"), "K:1+1-60");

  Label first;
  first.Make({{.pron = sixty, .acc = 1}});
  // With accent 1 the last mora would give 60 - 1 = 59, held at 49 on the upper side.
  EXPECT_EQ(Field(first.Lines()[60], "A"), "A:49+49+1");
  EXPECT_EQ(Field(first.Lines()[60], "F"), "F:49_1#0_xx@1_1|1_60");
}

// Records of many words and one word larger than a block of records; the label is
// made twice over the same records and cleared in between.
TEST(JPCommonLabel, ManyAndLargeWords) {
  std::string long_pron;
  for (int i = 0; i < 7000; i++) long_pron += "カ";  // 21000 bytes
  std::vector<Word> words;
  // The flags alternate 0 and 1, so the 400 words form 200 phrases of two words each.
  for (int i = 0; i < 400; i++) words.push_back({.pron = "キャ", .acc = 1, .chain_flag = i % 2});
  words.push_back({.pron = long_pron, .acc = 1});
  words.push_back({.pron = "、"});
  words.push_back({.pron = "ア", .acc = 1});
  for (int round = 0; round < 2; round++) {
    Label label;
    label.Make(words);
    std::vector<std::string> lines = label.Lines();
    // キャ and カ give two phonemes each; the pause, the single ア and the two silences add four,
    // 14804 lines in all.
    ASSERT_EQ(lines.size(), 400u * 2 + 7000u * 2 + 1 + 1 + 2) << round;
    EXPECT_EQ(lines[1].substr(0, 12), "xx^sil-ky+a=");
    EXPECT_EQ(lines[800 + 14000 + 1].substr(0, 12), "k^a-pau+a=si");
    EXPECT_EQ(Field(lines[800 + 14000 + 2], "F"), "F:1_1#0_xx@1_1|1_1");
    // Making again must replace the lines and not add to them, so the second result equals the
    // first.
    JPCommonLabel_make(label.get());
    EXPECT_EQ(label.Lines(), lines);
  }
}

// The phonemes of pron split the plain way: at each point the first row of the
// table whose kana begins the rest.
std::string PhonemesByTableOrder(const std::string& pron) {
  std::string phonemes = "sil";
  size_t at = 0;
  while (at < pron.size()) {
    size_t i = 0;
    // The first match wins, not the longest one, so a kana that begins another must stand after it
    // in the table or the longer one would never be found.
    while (i < jpcommon_mora_list_size && pron.compare(at, std::strlen(jpcommon_mora_list[i].kana),
                                                       jpcommon_mora_list[i].kana) != 0)
      i++;
    // Without a matching row the position would never move on. The added text equals no real
    // phoneme list, so the comparison fails visibly.
    if (i == jpcommon_mora_list_size) return phonemes + " (no row)";
    phonemes += std::string(" ") + jpcommon_mora_list[i].phoneme1;
    if (jpcommon_mora_list[i].phoneme2 != nullptr)
      phonemes += std::string(" ") + jpcommon_mora_list[i].phoneme2;
    // The position counts bytes, and a kana takes several.
    at += std::strlen(jpcommon_mora_list[i].kana);
  }
  return phonemes + " sil";
}

// Every kana of the table followed by every kana: the moras found are the ones
// the table gives in its order.
TEST(JPCommonLabel, SplitsEveryPairOfKanaAsTheTableOrders) {
  for (size_t i = 0; i < jpcommon_mora_list_size; i++) {
    std::string pron;
    for (size_t j = 0; j < jpcommon_mora_list_size; j++) {
      // One word per first kana holds its pairs with the whole table. Neighbours may also read
      // together as a longer kana, so the expected phonemes come from splitting the joined text,
      // not from stringing the two rows together.
      pron += jpcommon_mora_list[i].kana;
      pron += jpcommon_mora_list[j].kana;
    }
    Label label;
    EXPECT_EQ(label.Make({{.pron = pron}}), "") << jpcommon_mora_list[i].kana;
    EXPECT_EQ(label.Phonemes(), PhonemesByTableOrder(pron)) << jpcommon_mora_list[i].kana;
  }
}

TEST(JPCommonLabel, ExtremeAccentTypesClamp) {
  struct Case {
    int acc;
    std::string a, f;  // of the first mora's line
  };
  // With INT_MIN, 1 - acc does not fit an int, and 49 is still expected. Accent -1 gives 1 + 1 = 2
  // in A. In F, an accent below zero is raised to 1 and a huge one is held at 49.
  const Case cases[] = {
      {INT_MIN, "A:49+1+2", "F:2_1#0_xx@1_1|1_2"},
      {-1, "A:2+1+2", "F:2_1#0_xx@1_1|1_2"},
      {INT_MAX, "A:-49+1+2", "F:2_49#0_xx@1_1|1_2"},
  };
  for (const Case& c : cases) {
    Label label;
    label.Make({{.pron = "カキ", .acc = c.acc}});
    std::vector<std::string> lines = label.Lines();
    ASSERT_EQ(lines.size(), 6u) << c.acc;
    EXPECT_EQ(Field(lines[1], "A"), c.a) << c.acc;
    EXPECT_EQ(Field(lines[1], "F"), c.f) << c.acc;
  }
}

// The fields of a line as its record gives them, in the line's own notation.
std::string RecordFields(const JPCommonLabelRecord& r) {
  // Writes the separator before each number, or xx in place of each number when the section is
  // absent. The cast to int leaves std::to_string one overload, whatever the element type of the
  // array.
  auto numbers = [](const auto& values, std::size_t count, const std::vector<std::string>& seps,
                    bool present) {
    std::string out;
    for (std::size_t i = 0; i < count; i++) {
      out += seps[i];
      out += present ? std::to_string(static_cast<int>(values[i])) : "xx";
    }
    return out;
  };
  // The fourth value of F is always xx in a line and has no place in the record, so phrase[3] to
  // phrase[6] are the four numbers after the @ sign.
  std::string f = numbers(r.phrase, 2, {"F:", "_"}, r.has_phrase) + "#" +
                  (r.has_phrase ? std::to_string(r.phrase[2]) : "xx") + "_xx" +
                  numbers(r.phrase + 3, 4, {"@", "_", "|", "_"}, r.has_phrase);
  // The phoneme is read by its size and not up to a terminator. The utterance section has no
  // presence flag, as silences and pauses carry it too.
  return std::string(r.phoneme, r.phoneme_size) + " " +
         numbers(r.mora, 3, {"A:", "+", "+"}, r.has_mora) + " " + f + " " +
         numbers(r.group, 8, {"I:", "-", "@", "+", "&", "-", "|", "+"}, r.has_group) + " " +
         numbers(r.utterance, 3, {"K:", "+", "-"}, true);
}

std::string LineFields(const std::string& line) {
  // The current phoneme lies between the first - and the first + after it: "sil^k-o+N=n" gives o.
  // This holds only while the phonemes contain neither sign, which is why the records refuse such
  // texts.
  size_t begin = line.find('-') + 1;
  std::string phoneme = line.substr(begin, line.find('+', begin) - begin);
  return phoneme + " " + Field(line, "A") + " " + Field(line, "F") + " " + Field(line, "I") + " " +
         Field(line, "K");
}

// Word lists of one utterance each, past the clamps of every section among them.
std::vector<std::vector<Word>> RecordCases() {
  std::string sixty;
  for (int i = 0; i < 60; i++) sixty += "ア";
  std::vector<Word> many_groups;  // past the clamps of i3, i4, i7 and i8
  // Twenty-five breath groups of six moras. The accents run through 0 to 5, and each third group
  // ends in a question, so the flag varies as well.
  for (int i = 0; i < 25; i++) {
    many_groups.push_back({.pron = "カキクケコ", .acc = i % 6});
    many_groups.push_back({.pron = "ガ", .chain_flag = 1});
    many_groups.push_back({.pron = i % 3 == 0 ? "？" : "、"});
  }
  std::vector<Word> many_phrases;  // past the clamps of f5, f6, f7, f8 and i1
  // No pause comes in between, so the seventy phrases stay in one breath group and make 140 moras.
  for (int i = 0; i < 70; i++) many_phrases.push_back({.pron = "キャー", .acc = i % 3});
  // The phrase record test pairs these lists with its table of expected outcomes by position, so a
  // list added or moved here needs the same change there.
  return {
      {{.pron = "コンニチワ", .pos = "感動詞"}},
      {{.pron = "カ", .acc = 1}, {.pron = "、"}, {.pron = "キ", .acc = 1}},
      {{.pron = "カ", .acc = 2}, {.pron = "ガ", .chain_flag = 1}, {.pron = "キ", .acc = 1}},
      {{.pron = "カ", .acc = 1}, {.pron = "？"}, {.pron = "キ", .acc = 1}, {.pron = "？"}},
      {{.pron = "カー"}, {.pron = "キ’ク", .chain_flag = 1}, {.pron = "ン"}, {.pron = "ッ"}},
      {{.pron = sixty, .acc = 0}},
      {{.pron = sixty, .acc = 1}, {.pron = "、"}, {.pron = sixty, .acc = 70}},
      {{.pron = "カキ", .acc = INT_MIN}, {.pron = "カキ", .acc = INT_MAX}},
      many_groups,
      many_phrases,
  };
}

// Without writing the lines, the records hold what the lines say, clamps included.
TEST(JPCommonLabel, RecordsHoldWhatTheLinesSay) {
  const std::vector<std::vector<Word>> cases = RecordCases();
  for (std::size_t c = 0; c < std::size(cases); c++) {
    Label label;
    label.Make(cases[c]);
    std::vector<std::string> lines = label.Lines();
    const int count = JPCommonLabel_count_lines(label.get());
    // The count is worked out apart from the finished lines, so it is checked against them before
    // it is used as the size of the record array.
    ASSERT_EQ(count, static_cast<int>(lines.size())) << c;
    std::vector<JPCommonLabelRecord> records(lines.size());
    ASSERT_EQ(JPCommonLabel_make_records(label.get(), records.data(), count), 1) << c;
    for (std::size_t k = 0; k < lines.size(); k++) {
      EXPECT_EQ(RecordFields(records[k]), LineFields(lines[k])) << c << " line " << k;
    }
  }
}

// The phrases the line records make: records with equal F and I sections form a
// phrase, with equal A sections a mora of its consonant and vowel.
std::string PhrasesOfRecords(const std::vector<JPCommonLabelRecord>& records) {
  // The presence flags are compared as well as the numbers, so an absent section is told from one
  // that holds the same values.
  auto same_phrase = [](const JPCommonLabelRecord& a, const JPCommonLabelRecord& b) {
    return a.has_phrase == b.has_phrase && a.has_group == b.has_group &&
           std::memcmp(a.phrase, b.phrase, sizeof(a.phrase)) == 0 &&
           std::memcmp(a.group, b.group, sizeof(a.group)) == 0;
  };
  auto same_mora = [](const JPCommonLabelRecord& a, const JPCommonLabelRecord& b) {
    return a.has_mora == b.has_mora && std::memcmp(a.mora, b.mora, sizeof(a.mora)) == 0;
  };
  std::string out;
  // Each run covers records from run up to but not including end, and the next run starts at end.
  for (std::size_t run = 0, end; run < records.size(); run = end) {
    for (end = run + 1; end < records.size() && same_phrase(records[run], records[end]);) end++;
    std::vector<std::string> moras;
    for (std::size_t sub = run, sub_end; sub < end; sub = sub_end) {
      std::vector<std::string> phonemes;
      // sub_end starts at sub, and a record equals itself, so each round takes at least one record
      // and the loop moves on.
      for (sub_end = sub; sub_end < end && same_mora(records[sub], records[sub_end]); sub_end++) {
        const JPCommonLabelRecord& r = records[sub_end];
        if (r.has_mora) phonemes.emplace_back(r.phoneme, r.phoneme_size);
      }
      // A mora is one phoneme or a consonant with its vowel. More than two means that neighbouring
      // moras got equal numbers, or that the label is odd.
      if (phonemes.size() > 2) return "too long";
      if (phonemes.size() == 1) moras.push_back(phonemes[0]);
      if (phonemes.size() == 2) moras.push_back(phonemes[0] + phonemes[1]);
    }
    const JPCommonLabelRecord& first = records[run];
    // Silences and pauses have no mora, phrase or group and so form no phrase.
    if (moras.empty() || !first.has_phrase || !first.has_group) continue;
    out += std::to_string(std::min<std::size_t>(moras.size(), first.phrase[1]));
    // phrase[4] counts phrases from the end of the group and group[3] counts groups from the end
    // of the utterance. A pause follows the last phrase of a group unless that group is the last
    // one.
    out += first.phrase[4] == 1 && first.group[3] != 1 ? " pause" : "";
    out += first.phrase[2] == 1 ? " ?" : "";
    for (const std::string& m : moras) out += " " + m;
    out += "\n";
  }
  return out;
}

std::string PhrasesOfPhraseRecords(const std::vector<JPCommonLabelPhraseRecord>& phrases,
                                   int phrase_count,
                                   const std::vector<JPCommonLabelMoraRecord>& moras) {
  std::string out;
  // The moras of all phrases lie in one array in order, so next is not reset between phrases.
  std::size_t next = 0;
  for (int i = 0; i < phrase_count; i++) {
    const JPCommonLabelPhraseRecord& p = phrases[i];
    out += std::to_string(std::min(p.moras, static_cast<int>(p.accent)));
    out += p.pause ? " pause" : "";
    out += p.interrogative ? " ?" : "";
    for (int k = 0; k < p.moras; k++, next++) {
      const JPCommonLabelMoraRecord& m = moras[next];
      out += " ";
      // A null consonant marks a mora of one phoneme, which is then held in vowel, as for ア or ン.
      if (m.consonant != nullptr) out += std::string(m.consonant, m.consonant_size);
      out += std::string(m.vowel, m.vowel_size);
    }
    out += "\n";
  }
  return out;
}

// The phrase records make the phrases the line records make, or leave a label
// whose lines clamp to them.
TEST(JPCommonLabel, PhraseRecordsMakeThePhrasesOfTheLineRecords) {
  const std::vector<std::vector<Word>> cases = RecordCases();
  // sixty moras in a phrase, more than 19 groups, more than 49 phrases in a group
  const std::vector<bool> plain = {true, true, true, true, true, false, false, true, false, false};
  // The expected outcomes go with the word lists by index, so the sizes must agree before the loop
  // reads them.
  ASSERT_EQ(plain.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); c++) {
    Label label;
    label.Make(cases[c]);
    const int count = JPCommonLabel_count_lines(label.get());
    std::vector<JPCommonLabelRecord> records(static_cast<std::size_t>(count));
    ASSERT_EQ(JPCommonLabel_make_records(label.get(), records.data(), count), 1) << c;
    // A phrase and a mora each have at least one phoneme and so at least one line, which makes the
    // line count enough room for both arrays.
    std::vector<JPCommonLabelPhraseRecord> phrases(records.size());
    std::vector<JPCommonLabelMoraRecord> moras(records.size());
    int phrase_count = -1;
    const int made = JPCommonLabel_make_phrase_records(label.get(), phrases.data(), moras.data(),
                                                       count, &phrase_count);
    // 1 means that the records were made and 0 that the label must be read from its line records.
    ASSERT_EQ(made, plain[c] ? 1 : 0) << c;
    if (made == 1) {
      EXPECT_EQ(PhrasesOfPhraseRecords(phrases, phrase_count, moras), PhrasesOfRecords(records))
          << c;
    }
    // Without the line count: too little room asks for more (or leaves the label to its
    // line records), the line count's is enough.
    int within_phrases = -1, within_moras = -1;
    // Each list has more than one mora, so room for one cannot do. A plain label answers -1,
    // asking for more; a clamped one may answer -1 or 0, but never 1.
    const int small = JPCommonLabel_make_phrase_records_within(
        label.get(), phrases.data(), moras.data(), 1, &within_phrases, &within_moras);
    if (plain[c]) {
      EXPECT_EQ(small, -1) << c;
    } else {
      EXPECT_NE(small, 1) << c;
    }
    ASSERT_EQ(JPCommonLabel_make_phrase_records_within(label.get(), phrases.data(), moras.data(),
                                                       count, &within_phrases, &within_moras),
              made)
        << c;
    if (made == 1) {
      EXPECT_EQ(within_phrases, phrase_count) << c;
      // The reported mora count must be the sum over the phrases, as the reader walks the flat
      // array by those lengths.
      int mora_total = 0;
      for (int k = 0; k < phrase_count; k++)
        mora_total += phrases[static_cast<std::size_t>(k)].moras;
      EXPECT_EQ(within_moras, mora_total) << c;
      EXPECT_EQ(PhrasesOfPhraseRecords(phrases, within_phrases, moras), PhrasesOfRecords(records))
          << c;
    }
  }
  // A mora of three phonemes and a label the line records refuse are left to them.
  Label odd;
  odd.Make({{.pron = "キャ", .acc = 1}, {.pron = "キ", .acc = 1}});
  JPCommonLabelPhraseRecord phrases[8];
  JPCommonLabelMoraRecord moras[8];
  int phrase_count = 0;
  ASSERT_EQ(JPCommonLabel_make_phrase_records(odd.get(), phrases, moras, 6, &phrase_count), 1);
  // The label has six lines, so a count of 5 does not belong to it and is refused, although the
  // arrays have room for eight.
  EXPECT_EQ(JPCommonLabel_make_phrase_records(odd.get(), phrases, moras, 5, &phrase_count), 0);
  JPCommonLabelPhoneme* a = odd.get()->phoneme_head->next;
  JPCommonLabelPhoneme* k = a->next;
  JPCommonLabelMora* own = k->up;
  k->up = a->up;  // "k" joins the mora "ky a"
  EXPECT_EQ(JPCommonLabel_make_phrase_records(odd.get(), phrases, moras, 6, &phrase_count), 0);
  // The link is put back so that the next refusal can only come from the changed phoneme text.
  k->up = own;
  std::strcpy(odd.get()->phoneme_head->phoneme, "k-");
  EXPECT_EQ(JPCommonLabel_make_phrase_records(odd.get(), phrases, moras, 6, &phrase_count), 0);
  // Moras that are not their phrase's own, from its first to its last one.
  Label chain;
  chain.Make({{.pron = "カキ", .acc = 1}});
  ASSERT_EQ(JPCommonLabel_make_phrase_records(chain.get(), phrases, moras, 6, &phrase_count), 1);
  JPCommonLabelMora* ka = chain.get()->mora_head;
  JPCommonLabelMora* ki = ka->next;
  // The chain now breaks off at カ, before the walk from the phrase's first mora can reach its last
  // one, キ.
  ka->next = nullptr;
  EXPECT_EQ(JPCommonLabel_make_phrase_records(chain.get(), phrases, moras, 6, &phrase_count), 0);
  // The chain is whole again, so the next check tests the wrong tail alone.
  ka->next = ki;
  ki->up->tail = ka;  // the phrase ends at カ
  EXPECT_EQ(JPCommonLabel_make_phrase_records(chain.get(), phrases, moras, 6, &phrase_count), 0);
  ki->up->tail = ki;
}

// A label the records cannot stand for is left to its lines.
TEST(JPCommonLabel, RecordsLeaveOddLabelsToTheLines) {
  JPCommonLabelRecord records[8];
  Label empty;
  empty.Make({{.pron = "、"}});
  EXPECT_EQ(JPCommonLabel_count_lines(empty.get()), 0);
  // A label without lines is refused even when the count passed is the right one, 0.
  EXPECT_EQ(JPCommonLabel_make_records(empty.get(), records, 0), 0);

  // "sil ky a k i sil"
  const std::vector<Word> words = {{.pron = "キャ", .acc = 1}, {.pron = "キ", .acc = 1}};
  Label good;
  good.Make(words);
  ASSERT_EQ(JPCommonLabel_count_lines(good.get()), 6);
  EXPECT_EQ(JPCommonLabel_make_records(good.get(), records, 6), 1);
  EXPECT_EQ(JPCommonLabel_make_records(good.get(), records, 5), 0);

  // Texts that a line would not carry as they are, or that read as "xx".
  for (const char* text : {"k-", "xx", "k/", "", "k1", "^"}) {
    Label label;
    label.Make(words);
    char* phoneme = label.get()->phoneme_head->phoneme;  // "ky", room for two bytes
    // The texts copied in below have at most two characters, so they fit where "ky" was.
    ASSERT_STREQ(phoneme, "ky");
    std::strcpy(phoneme, text);
    EXPECT_EQ(JPCommonLabel_make_records(label.get(), records, 6), 0) << text;
    std::strcpy(phoneme, "ky");
    // With the old text back the same label is accepted, so the refusal came from the text and the
    // failed call did no lasting harm.
    EXPECT_EQ(JPCommonLabel_make_records(label.get(), records, 6), 1) << text;
  }
  // A question flag other than 0 or 1.
  Label question;
  question.Make(words);
  // Two bytes hold "2" and its terminator. The text comes from malloc because the label takes it
  // over and releases it.
  char* flag = static_cast<char*>(std::malloc(2));
  ASSERT_NE(flag, nullptr);
  std::strcpy(flag, "2");
  question.get()->accent_head->emotion = flag;  // freed with the label
  EXPECT_EQ(JPCommonLabel_make_records(question.get(), records, 6), 0);
}

TEST(JPCommonLabel, PrintsTheTree) {
  Label label;
  label.Make({{.pron = "カ", .acc = 1}, {.pron = "、"}, {.pron = "キャ", .acc = 1}});
  // The indentation grows by three spaces from breath group to accent phrase, word, mora and
  // phoneme. Phrase numbers run on across groups, so the second group holds phrase 1. The pause
  // between them is not printed, as it belongs to no mora.
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonLabel_fprint(label.get(), fp); }),
            "0\n   0\n      カ 02 xx xx\n         カ\n            k\n            a\n"
            "1\n   1\n      キャ 02 xx xx\n         キャ\n            ky\n            a\n");
}

}  // namespace

// The whole front end on the real dictionary: normaliser, analyser, word
// list, the six passes in their order, njd2jpcommon and the label builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openjtalk/jpcommon.h"
#include "openjtalk/mecab.h"
#include "openjtalk/njd.h"
#include "openjtalk/njd2jpcommon.h"
#include "openjtalk/njd_set_accent_phrase.h"
#include "openjtalk/njd_set_accent_type.h"
#include "openjtalk/njd_set_digit.h"
#include "openjtalk/njd_set_long_vowel.h"
#include "openjtalk/njd_set_pronunciation.h"
#include "openjtalk/njd_set_unvoiced_vowel.h"
#include "openjtalk/text2mecab.h"
#include "support/label_lines.h"
#include "support/njd_words.h"
#include "support/paths.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::LabelPhonemes;
using quorlith::testing::WordSummary;

// What one run of Analyse leaves behind, copied into strings so that it outlasts the next refresh
// of the shared structures.
struct Analysis {
  std::vector<std::string> words;   // the WordSummary of every word
  std::vector<std::string> labels;  // label lines
  std::string phrases;              // accent phrases as "kana/accent", "?" when interrogative
  std::string warnings;
};

// The dictionary is loaded once for the suite, while the word list and the label are set up anew
// for each test. Analyse runs the whole chain and may be called repeatedly within a test.
class FrontEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mecab_ = new Mecab;
    Mecab_initialize(mecab_);
    // The outcome is only stored here; SetUp turns a failed load into a failure of each test that
    // names the dictionary.
    loaded_ = Mecab_load(mecab_, quorlith::testing::dict_dir().c_str()) == 1;
  }
  static void TearDownTestSuite() {
    Mecab_clear(mecab_);
    delete mecab_;
  }

  void SetUp() override {
    ASSERT_TRUE(loaded_) << "dictionary " << quorlith::testing::dict_dir();
    NJD_initialize(&njd_);
    JPCommon_initialize(&jpcommon_);
  }
  void TearDown() override {
    NJD_clear(&njd_);
    JPCommon_clear(&jpcommon_);
    Mecab_refresh(mecab_);
  }

  Analysis Analyse(const std::string& text) {
    Analysis result;
    // The results of the previous call are dropped first, so that words or label lines of one case
    // cannot turn up in the next.
    JPCommon_refresh(&jpcommon_);
    NJD_refresh(&njd_);
    Mecab_refresh(mecab_);
    result.warnings = CaptureStderr([&] {
      char buffer[8192];
      // Leaving the lambda early skips the later steps but not the collecting below, so the result
      // then has no words and no labels.
      if (text2mecab(buffer, sizeof(buffer), text.c_str()) != 0) return;
      if (Mecab_analysis(mecab_, buffer) != 1 || Mecab_get_feature(mecab_) == nullptr) return;
      mecab2njd(&njd_, Mecab_get_feature(mecab_), Mecab_get_size(mecab_));
      // The passes rewrite the same word list in place, one building on another: digits get their
      // readings before phrases are joined, and accents are computed on the joined phrases.
      // njd2jpcommon must come last, as it hands over the words as they stand then.
      njd_set_pronunciation(&njd_);
      njd_set_digit(&njd_);
      njd_set_accent_phrase(&njd_);
      njd_set_accent_type(&njd_);
      set_unvoiced_vowel(&njd_);
      njd_set_long_vowel(&njd_);
      njd2jpcommon(&jpcommon_, &njd_);
      JPCommon_make_label(&jpcommon_);
    });
    // The words are read after the passes, so the summaries show final readings, accents and chain
    // flags, not those of the dictionary.
    for (const NJDNode* node = njd_.head; node != nullptr; node = node->next)
      result.words.push_back(WordSummary(node));
    char** lines = JPCommon_get_label_feature(&jpcommon_);
    // The line array may be null when no label was made, hence the test before the size is asked
    // for.
    for (int i = 0; lines != nullptr && i < JPCommon_get_label_size(&jpcommon_); i++)
      result.labels.emplace_back(lines[i]);
    if (jpcommon_.label != nullptr) {
      for (const JPCommonLabelBreathGroup* g = jpcommon_.label->breath_head; g != nullptr;
           g = g->next) {
        if (!result.phrases.empty()) result.phrases += " | ";
        // The walk ends at the group's tail and not at a null next, so it stays inside the group
        // even where next leads on to a phrase of the following one.
        for (const JPCommonLabelAccentPhrase* a = g->head; a != nullptr;
             a = a == g->tail ? nullptr : a->next) {
          if (a != g->head) result.phrases += " ";
          // A phrase holds words and a word holds moras, so the phrase's kana run from the first
          // mora of its first word to the last mora of its last word.
          for (const JPCommonLabelMora* m = a->head->head; m != nullptr;
               m = m == a->tail->tail ? nullptr : m->next)
            result.phrases += m->mora;
          result.phrases += "/" + std::to_string(a->accent) + (a->emotion != nullptr ? "?" : "");
        }
      }
    }
    return result;
  }

  static std::string Phonemes(const Analysis& analysis) { return LabelPhonemes(analysis.labels); }

  // Static because gtest builds a new fixture object for each test, while the loaded dictionary
  // has to outlive them.
  static Mecab* mecab_;
  static bool loaded_;
  NJD njd_;
  JPCommon jpcommon_;
};

Mecab* FrontEnd::mecab_ = nullptr;
bool FrontEnd::loaded_ = false;

TEST_F(FrontEnd, SentencesThroughEveryPass) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    const char* phrases;
    const char* phonemes;
  };
  // A word reads as text, pronunciation, accent/moras and chain flag. Flag 1 joins the word to the
  // phrase before it; 0 and -1 open a new one. The first word carries the accent of the whole
  // phrase, so 二 in 1234 has 3/1: one mora of its own, with the accent on the third mora of ニヒャク.
  // The mark ’ devoices the mora before it, which gives a capital vowel among the phonemes.
  const Case cases[] = {
      // C2 then C3: 東京 (flat, 4 moras) with 都 joined gets accent 4
      {"東京都",
       {"東京 トーキョー 4/4 -1", "都 ト 1/1 1"},
       "トーキョート/4",
       "sil t o o ky o o t o sil"},
      // です keeps the dictionary's devoicing mark; 。 becomes a trailing pause (no line)
      {"今日はいい天気ですね。",
       {"今日 キョー 1/2 -1", "は ワ 0/1 1", "いい イイ 1/2 0", "天気 テンキ 1/3 0",
        "です デス’ 1/2 1", "ね ネ 1/1 1", "。 、 0/0 0"},
       "キョーワ/1 イイ/1 テンキデスネ/1",
       "sil ky o o w a i i t e N k i d e s U n e sil"},
      // a feature of two words; the second keeps its chain flag 0
      {"ありがとうございます",
       {"ありがとう アリガトー 2/5 -1", "ございます ゴザイマス’ 4/5 0"},
       "アリガトー/2 ゴザイマス/4",
       "sil a r i g a t o o g o z a i m a s U sil"},
      // 千 二百 三十 四; ク of ヒャク is the nucleus and stays voiced
      {"1234",
       {"千 セン 1/2 -1", "二 ニ 3/1 0", "百 ヒャク 2/2 1", "三 サン 1/2 0", "十 ジュー 1/2 1",
        "四 ヨン 1/2 0"},
       "セン/1 ニヒャク/3 サンジュー/1 ヨン/1",
       "sil s e N n i hy a k u s a N j u u y o N sil"},
      {"1,000,000",
       {"百 ヒャク 3/2 -1", "万 マン 1/2 1"},
       "ヒャクマン/3",
       "sil hy a k u m a N sil"},
      {"3.14",
       {"三 サン 0/2 0", "． テン 0/2 1", "一 イチ 3/2 0", "四 ヨン 1/2 1"},
       "サンテン/0 イチヨン/3",
       "sil s a N t e N i ch i y o N sil"},
      {"三本", {"三 サン 2/2 0", "本 ボン 1/2 1"}, "サンボン/2", "sil s a N b o N sil"},
      {"4月1日",
       {"４月 シガツ 3/3 -1", "一日 ツイタチ 4/4 0"},
       "シガツ/3 ツイタチ/4",
       "sil sh i g a ts u ts u i t a ch i sil"},
      {"二人", {"二人 フ’タリ 3/3 0"}, "フタリ/3", "sil f U t a r i sil"},
      {"聞く", {"聞く キ’ク 0/2 -1"}, "キク/0", "sil k I k u sil"},
      // an unknown word read letter by letter, as a filler
      {"abc", {"ａｂｃ エービーシー 0/6 -1"}, "エービーシー/0", "sil e e b i i sh i i sil"},
      // the question marks the phrase before it
      {"ですか？",
       {"です デス’ 1/2 -1", "か カ 0/1 1", "？ ？ 0/0 0"},
       "デスカ/1?",
       "sil d e s U k a sil"},
  };
  for (const Case& c : cases) {
    Analysis a = Analyse(c.text);
    EXPECT_EQ(a.warnings, "") << c.text;
    EXPECT_EQ(a.words, c.words) << c.text;
    EXPECT_EQ(a.phrases, c.phrases) << c.text;
    EXPECT_EQ(Phonemes(a), c.phonemes) << c.text;
  }
}

TEST_F(FrontEnd, LabelLinesOfOneWord) {
  // こんにちは is the dictionary's interjection コンニチワ, flat, 5 moras.
  Analysis a = Analyse("こんにちは");
  // Nine phonemes and a silence at either end.
  ASSERT_EQ(a.labels.size(), 11u);
  EXPECT_EQ(a.labels[0],
            "xx^xx-sil+k=o/A:xx+xx+xx/B:xx-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
            "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:5_5%0_xx_xx/H:xx_xx/I:xx-xx@xx+xx&xx-xx|xx+xx"
            "/J:1_5/K:1+1-5");
  EXPECT_NE(a.labels[2].find("/A:-4+1+5/"), std::string::npos);
  EXPECT_NE(a.labels[2].find("/F:5_5#0_xx@1_1|1_5/"), std::string::npos);
  EXPECT_EQ(a.labels[10].rfind("w^a-sil+xx=xx", 0), 0u);
}

TEST_F(FrontEnd, LabelLinesOfTwoWords) {
  Analysis a = Analyse("東京都");
  // With accent 4 on five moras, the first number of A runs -3, -2, -1, 0, 1 and is 0 on the
  // accented mora. Both phonemes of a mora share its numbers. B, C and D hold the codes of the
  // previous, current and next word, so 18 moves from C to B when 都, code 15, begins.
  const std::vector<std::string> expected = {
      "xx^xx-sil+t=o/A:xx+xx+xx/B:xx-xx_xx/C:xx_xx+xx/D:18+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:5_4%0_xx_xx/H:xx_xx/I:xx-xx@xx+xx&xx-xx|xx+xx/J:1_5/K:1+1-5",
      "xx^sil-t+o=o/A:-3+1+5/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "sil^t-o+o=ky/A:-3+1+5/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "t^o-o+ky=o/A:-2+2+4/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "o^o-ky+o=o/A:-1+3+3/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "o^ky-o+o=t/A:-1+3+3/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "ky^o-o+t=o/A:0+4+2/B:xx-xx_xx/C:18_xx+xx/D:15+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "o^o-t+o=sil/A:1+5+1/B:18-xx_xx/C:15_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "o^t-o+sil=xx/A:1+5+1/B:18-xx_xx/C:15_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
      "/F:5_4#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5",
      "t^o-sil+xx=xx/A:xx+xx+xx/B:15-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:5_4!0_xx-xx"
      "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:xx_xx%xx_xx_xx/H:1_5/I:xx-xx@xx+xx&xx-xx|xx+xx/J:xx_xx/K:1+1-5",
  };
  EXPECT_EQ(a.labels, expected);
}

TEST_F(FrontEnd, PhrasesAcrossThePhrasesOfASentence) {
  // The third phrase of 今日はいい天気ですね。: after いい, 6 moras from the 6th mora.
  Analysis a = Analyse("今日はいい天気ですね。");
  ASSERT_EQ(a.labels.size(), 20u);
  // Three moras of キョーワ and two of イイ come first, so this phrase starts at mora 6 of 11, which is
  // also 6 from the end. E describes イイ, with 2 moras and accent 1, and its last 1 says that no
  // pause lies between.
  EXPECT_EQ(a.labels[8],
            "i^i-t+e=N/A:0+1+6/B:20-1_1/C:02_xx+xx/D:10+7_2/E:2_1!0_xx-1/F:6_1#0_xx@3_1|6_6"
            "/G:xx_xx%xx_xx_xx/H:xx_xx/I:3-11@1+1&1-3|1+11/J:xx_xx/K:1+3-11");
}

TEST_F(FrontEnd, OnlyPunctuationGivesNoLabel) {
  Analysis a = Analyse("、");
  EXPECT_TRUE(a.labels.empty());
  // The comma is a word to the analyser, so the run gets as far as the label builder, and the
  // warning comes from there.
  EXPECT_EQ(a.warnings, "WARNING: JPCommonLabel_make() in jcomon_label: No phoneme.\n");
}

}  // namespace

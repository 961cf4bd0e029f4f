/*
 * Runs real text through the analyzer and checks the accent phrases that come out. Most results
 * are compared in kana notation, which shows moras, accents, phrase borders, pauses, devoicing and
 * questions in one string. Other tests look at the mora fields directly, parse the kana back, and
 * follow the error causes of texts that give no labels. The last ones cover the blocking and
 * thread pool flavours and the empty text, which has to be answered without the analyzer's lock.
 */
#include "engine/talk/text_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "engine/talk/kana_parser.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/talk_error.h"
#include "support/paths.h"

namespace quorlith {
namespace {

// The dictionary is loaded once, on first use, and shared by all tests here, so a test must leave
// the analyzer usable for the next one.
const OpenJtalk& analyzer() {
  static const OpenJtalk instance = *OpenJtalk::create(testing::dict_dir());
  return instance;
}

// A failure is recorded and an empty list returned, so the loops over many texts carry on with the
// next one.
std::vector<AccentPhrase> analyze(std::string_view text) {
  auto result = text_to_accent_phrases(analyzer(), text);
  if (!result) {
    ADD_FAILURE() << text << ": " << result.error().debug();
    return {};
  }
  return *std::move(result);
}

struct Sentence {
  const char* text;
  const char* kana;
};

// In the kana notation ' follows the accented mora, _ precedes a devoiced one, / separates
// phrases, 、 separates them with a pause and ？ ends a question. So カタカ'ナ has its accent on the
// third mora.
const Sentence kSentences[] = {
    {"こんにちは", "コンニチワ'"},
    {"カタカナ", "カタカ'ナ"},
    {"学校へ行きます。", "ガッコオエ'/イキマ'_ス"},
    // questions
    {"明日は雨が降りますか？", "ア_シタ'ワ/ア'メガ/オリマ'_スカ？"},
    {"本当？", "ホントオ'？"},
    {"いいえ、違います？", "イイエ'、チガイマ'ス？"},
    // numbers
    {"100円", "ヒャク'エン"},
    {"3.14", "サンテン'/イチヨ'ン"},
    {"12345", "イチマ'ン/ニセ'ン/サ'ンビャク/ヨ'ンジュウ/ゴ'"},
    // Latin letters, half-width kana
    {"ABCです", "エイビイシ'イデ_ス"},
    {"ﾃｽﾄ", "テ'_スト"},
    // long vowels become the vowel's kana
    {"コーヒーとケーキ", "コオヒ'イト/ケ'エキ"},
    {"ラーメン", "ラ'アメン"},
    // devoiced moras
    {"です", "デ'_ス"},
    {"聞く", "_キク'"},
    // pauses
    {"東京、大阪、名古屋", "トオキョオ'、オオサカ'、ナ'ゴヤ"},
    {"そうですか、分かりました。", "ソオデ_ス'カ、ワカリマ'_シタ"},
};

TEST(TextToAccentPhrases, SentencesToKana) {
  for (const auto& s : kSentences) {
    EXPECT_EQ(write_kana(analyze(s.text)), s.kana) << s.text;
  }
}

TEST(TextToAccentPhrases, MorasOfOneAnalysis) {
  auto phrases = analyze("東京、ラーメン？");
  ASSERT_EQ(phrases.size(), 2u);
  // トオキョオ: the long vowels are plain o moras.
  ASSERT_EQ(phrases[0].moras.size(), 4u);
  const Mora& long_o = phrases[0].moras[1];
  EXPECT_EQ(long_o.text, "オ");
  EXPECT_FALSE(long_o.consonant);
  EXPECT_FALSE(long_o.consonant_length);
  EXPECT_EQ(long_o.vowel, MoraTail(MoraTailKind::o));
  const Mora& kyo = phrases[0].moras[2];
  EXPECT_EQ(kyo.consonant, Consonant::ky);
  // Analysis does not set lengths or pitch. The consonant length is still present, at its default,
  // because it has to exist exactly when the consonant does.
  EXPECT_EQ(kyo.consonant_length, PositiveFinite());
  EXPECT_EQ(kyo.vowel_length, PositiveFinite());
  EXPECT_EQ(kyo.pitch, 0.0f);
  ASSERT_TRUE(phrases[0].pause_mora);
  EXPECT_EQ(phrases[0].pause_mora->text, "、");
  EXPECT_EQ(phrases[0].pause_mora->vowel, MoraTail(MoraTailKind::pau));
  EXPECT_FALSE(phrases[0].is_interrogative);
  EXPECT_FALSE(phrases[1].pause_mora);
  EXPECT_TRUE(phrases[1].is_interrogative);
  EXPECT_EQ(phrases[1].accent, 1u);
}

// Every kana written from an analysis reads back as the same phrases.
TEST(TextToAccentPhrases, KanaOfAnAnalysisParsesBack) {
  std::vector<std::string> texts;
  for (const auto& s : kSentences) texts.emplace_back(s.text);
  std::ifstream corpus(testing::source_dir() + "/bench/data/sentences.txt");
  for (std::string line; std::getline(corpus, line);) texts.push_back(line);
  // An unreadable corpus would leave just the sentences from the table, far fewer than 200, so
  // this keeps the test from passing without it.
  ASSERT_GT(texts.size(), 200u);
  for (const auto& text : texts) {
    auto phrases = analyze(text);
    std::string kana = write_kana(phrases);
    auto back = parse_kana(kana);
    ASSERT_TRUE(back) << text << " -> " << kana << ": " << back.error().message();
    EXPECT_EQ(*back, phrases) << text << " -> " << kana;
  }
}

TEST(TextToAccentPhrases, TextsWithoutLabelsFail) {
  struct Case {
    std::string text;
    std::vector<std::string> causes;
  };
  const std::string open_jtalk_failed =
      "入力テキストからのフルコンテキストラベル抽出に失敗しました: "
      "Open JTalkで解釈することができませんでした";
  // The texts fail at different steps, which the causes name. The last string needs its explicit
  // length, since a plain literal would end at the NUL: あ takes 3 bytes, the NUL is byte 3, and い
  // brings the total to 7.
  const Case cases[] = {
      {"、", {open_jtalk_failed, "`JPCommon_get_label_feature`の実行が失敗しました"}},
      {"!", {open_jtalk_failed, "`JPCommon_get_label_feature`の実行が失敗しました"}},
      {"\t", {open_jtalk_failed, "`Mecab_get_feature`の実行が失敗しました"}},
      {std::string(3000, 'a'),
       {open_jtalk_failed, "`text2mecab`の実行が失敗しました", "text2mecab range error"}},
      {std::string("あ\0い", 7), {open_jtalk_failed, "the text holds a NUL character at byte 3"}},
  };
  for (const auto& c : cases) {
    auto result = text_to_accent_phrases(analyzer(), c.text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::AnalyzeText);
    EXPECT_EQ(result.error().message(), "入力テキストの解析に失敗しました");
    EXPECT_EQ(result.error().as<errors::AnalyzeText>()->text, c.text);
    EXPECT_EQ(cause_messages(result.error()), c.causes);
  }
  // Still usable after each.
  EXPECT_EQ(write_kana(analyze("こんにちは")), "コンニチワ'");
}

TEST(TextToAccentPhrases, EmptyTextDoesNotTakeTheLock) {
  analyzer().with_resources([](Resources&) {
    // The lock is held by the callback while a second thread makes the call. If the empty text
    // needed the lock, join would wait forever.
    std::thread([] {
      auto result = text_to_accent_phrases(analyzer(), "");
      ASSERT_TRUE(result);
      EXPECT_TRUE(result->empty());
    }).join();
  });
}

TEST(TextToAccentPhrases, BothFlavoursGiveTheSameResult) {
  const char* text = "明日は雨が降りますか？";
  auto blocking = text_to_accent_phrases<asyncs::SingleTasked>(analyzer(), text);
  ASSERT_TRUE(blocking);
  std::vector<asyncs::Task<Result<std::vector<AccentPhrase>>>> pending;
  // All eight tasks are started before the first wait, so they can compete for the one analyzer.
  for (int i = 0; i < 8; ++i) {
    pending.push_back(text_to_accent_phrases<asyncs::BlockingThreadPool>(analyzer(), text));
  }
  for (auto& f : pending) {
    auto result = f.wait();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, *blocking);
  }
  auto failed = text_to_accent_phrases<asyncs::BlockingThreadPool>(analyzer(), "、").wait();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::AnalyzeText);
  // Ready at once, while the analyzer's lock is held elsewhere.
  analyzer().with_resources([](Resources&) {
    auto empty = text_to_accent_phrases<asyncs::BlockingThreadPool>(analyzer(), "");
    // A single poll has to return the result already; the waker does nothing, so nothing would
    // prompt a second one.
    auto result = empty.poll([] {});
    ASSERT_TRUE(result);
    EXPECT_TRUE((*result)->empty());
  });
}

}  // namespace
}  // namespace quorlith

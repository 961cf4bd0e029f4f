// Length and pitch predictions on arithmetic models: the lists the models get, the
// write-back, the floor and the unvoiced vowels, the serving domain, and the errors.

#include "synthesizer/talk/phoneme_prediction.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/talk/mora_phonemes.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using testing::mora;
using testing::phrase;

// カイ、 (accent 1) then シン (accent 2, devoiced I).
std::vector<AccentPhrase> worked_example() {
  // The phrases cover moras with and without a consonant, a pause, accents 1 and 2, and a devoiced
  // vowel. Lengths and pitches start at 0, so a value other than 0 afterwards was written by a
  // prediction.
  return {phrase({mora("a", 0, 0, "k", 0, "カ"), mora("i", 0, 0, std::nullopt, 0, "イ")}, 1,
                 mora("pau", 0, 0, std::nullopt, 0, "、")),
          phrase({mora("I", 0, 0, "sh", 0, "シ"), mora("N", 0, 0, std::nullopt, 0, "ン")}, 2)};
}

class Prediction : public ::testing::Test {
 protected:
  // One Synthesizer serves the suite, so the models of both fixtures are loaded once. The pointer
  // is usable from here until TearDownTestSuite.
  static void SetUpTestSuite() {
    synth_ = new Synthesizer(testing::cpu_synthesizer(
        {testing::synth_fixture("echo"), testing::synth_fixture("faulty")}));
  }
  static void TearDownTestSuite() {
    delete synth_;
    synth_ = nullptr;
  }
  static const SynthesizerShared& shared() { return *synth_->shared(); }
  static Synthesizer* synth_;
};
Synthesizer* Prediction::synth_ = nullptr;

// Lists consonant length, then vowel length for each mora, and the vowel length of a pause after
// its phrase. A missing consonant length becomes -1, because 0 is a valid length. A consonant on a
// pause is not listed.
std::vector<float> vowel_lengths(const std::vector<AccentPhrase>& phrases) {
  std::vector<float> out;
  for (const AccentPhrase& p : phrases) {
    for (const Mora& m : p.moras) {
      out.push_back(m.consonant_length ? m.consonant_length->get() : -1.0f);
      out.push_back(m.vowel_length);
    }
    if (p.pause_mora) out.push_back(p.pause_mora->vowel_length);
  }
  return out;
}

std::vector<float> pitches(const std::vector<AccentPhrase>& phrases) {
  std::vector<float> out;
  for (const AccentPhrase& p : phrases) {
    for (const Mora& m : p.moras) out.push_back(m.pitch);
    if (p.pause_mora) out.push_back(p.pause_mora->pitch);
  }
  return out;
}

TEST(IntonationInputs, WorkedExample) {
  const auto phrases = worked_example();
  // Nine ids, since consonants take places of their own here. The intonation lists below have
  // seven places, one per vowel, with the consonant's id at the same index or -1 for none.
  EXPECT_EQ(flatten_accent_phrases(phrases).phoneme_ids,
            (std::vector<std::int64_t>{0, 23, 7, 21, 0, 36, 3, 4, 0}));
  const IntonationInputs in = intonation_inputs_of(phrases);
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(in.vowel_phoneme_list, (V{0, 7, 21, 0, 3, 4, 0}));
  EXPECT_EQ(in.consonant_phoneme_list, (V{-1, 23, -1, -1, 36, -1, -1}));
  // Accent 1 marks the first mora of its phrase and accent 2 the second, in both lists. The pause
  // and the pads at the ends stay 0.
  EXPECT_EQ(in.start_accent_list, (V{0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(in.end_accent_list, (V{0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(in.start_accent_phrase_list, (V{0, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(in.end_accent_phrase_list, (V{0, 0, 1, 0, 0, 1, 0}));
}

TEST(IntonationInputs, OneMoraPhraseCarriesEveryFlag) {
  const IntonationInputs in = intonation_inputs_of({phrase({mora("a")}, 1)});
  using V = std::vector<std::int64_t>;
  for (const V* flags : {&in.start_accent_list, &in.end_accent_list, &in.start_accent_phrase_list,
                         &in.end_accent_phrase_list}) {
    EXPECT_EQ(*flags, (V{0, 1, 0}));
  }
  // Without phrases the two end pads remain, so the lists have length 2 and are not empty.
  const IntonationInputs empty = intonation_inputs_of({});
  EXPECT_EQ(empty.vowel_phoneme_list, (V{0, 0}));
  EXPECT_EQ(empty.consonant_phoneme_list, (V{-1, -1}));
  EXPECT_EQ(empty.end_accent_phrase_list, (V{0, 0}));
}

TEST_F(Prediction, WorkedExampleThroughTheModels) {
  const auto input = worked_example();
  const auto before = input;
  // phoneme_length = id / 10 for inner voice 0; the leading and trailing pau are unused.
  auto lengths = replace_phoneme_length(shared(), input, StyleId{0});
  ASSERT_TRUE(lengths) << lengths.error().message();
  // カ: k 2.3, a 0.7; イ: 2.1; 、: 0 raised to 0.01; シ: sh 3.6, I 0.3; ン: 0.4.
  EXPECT_EQ(vowel_lengths(*lengths),
            (std::vector<float>{2.3f, 0.7f, -1.0f, 2.1f, 0.01f, 3.6f, 0.3f, -1.0f, 0.4f}));
  EXPECT_EQ(pitches(*lengths), pitches(input));
  // f0 = the six lists' sum + speaker 0 + length 7; pau and devoiced I give 0.
  auto pitched = replace_mora_pitch(shared(), input, StyleId{0});
  ASSERT_TRUE(pitched) << pitched.error().message();
  // カ: vowel 7 + consonant 23 + 3 flags + 7 = 40. イ: 21 - 1 + 1 + 7 = 28. ン: 4 - 1 + 3 + 7 = 13.
  // Without the unvoiced rule シ would get 3 + 36 + 1 + 7 = 47.
  EXPECT_EQ(pitches(*pitched), (std::vector<float>{40.0f, 28.0f, 0.0f, 0.0f, 13.0f}));
  EXPECT_EQ(vowel_lengths(*pitched), vowel_lengths(input));

  auto both = replace_mora_data(shared(), input, StyleId{0});
  ASSERT_TRUE(both);
  // Both steps together equal each step alone: pitch is predicted from phonemes and accents, so
  // the new lengths do not alter it.
  EXPECT_EQ(vowel_lengths(*both), vowel_lengths(*lengths));
  EXPECT_EQ(pitches(*both), pitches(*pitched));
  EXPECT_EQ(input, before);
  for (std::size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ((*both)[i].accent, input[i].accent);
    EXPECT_EQ((*both)[i].moras.size(), input[i].moras.size());
    EXPECT_EQ((*both)[i].moras[0].text, input[i].moras[0].text);
  }
}

TEST_F(Prediction, UnvoicedVowelsGetNoPitch) {
  const struct {
    const char* vowel;
    bool voiced;
  } cases[] = {{"a", true},  {"i", true},   {"u", true},    {"e", true},    {"o", true},
               {"N", true},  {"A", false},  {"I", false},   {"U", false},   {"E", false},
               {"O", false}, {"cl", false}, {"pau", false}, {"silB", false}};
  for (const auto& c : cases) {
    auto out = replace_mora_pitch(shared(), {phrase({mora(c.vowel)})}, StyleId{0});
    ASSERT_TRUE(out) << c.vowel;
    // For one mora the model's sum is id - 1 + 4 flags + 3, which is 13 for "a" and 6 for "pau". A
    // pitch of 0 therefore comes from the unvoiced rule and not from the model.
    EXPECT_EQ(out->at(0).moras[0].pitch != 0.0f, c.voiced) << c.vowel;
  }
}

// The t of the pause has a place among the six ids, and so a predicted length, which is dropped.
// The write-back must still step over it, or the pause would take t's length instead of its own 0
// raised to 0.01.
TEST_F(Prediction, PauseMoraWithAConsonantGetsOnlyItsVowelLength) {
  const auto input = std::vector<AccentPhrase>{
      phrase({mora("a", 0, 0, "k", 0.5f)}, 1, mora("pau", 0.2f, 0, "t", 0.5f, "、"))};
  auto out = replace_phoneme_length(shared(), input, StyleId{0});
  ASSERT_TRUE(out);
  // ids: pau k a t pau pau
  const Mora& pause = *out->at(0).pause_mora;
  EXPECT_EQ(pause.vowel_length.get(), 0.01f);
  EXPECT_EQ(pause.consonant_length->get(), 0.5f);
  EXPECT_EQ(out->at(0).moras[0].consonant_length->get(), 2.3f);
}

TEST_F(Prediction, StreamingOnlyStyleUsesTheStreamingModels) {
  // Style 7 is inner voice 5 of the streaming_talk domain: (id + 5) / 10.
  auto out = replace_phoneme_length(shared(), {phrase({mora("a", 0, 0, "k", 0)})}, StyleId{7});
  ASSERT_TRUE(out) << out.error().message();
  // k has id 23, so (23 + 5) / 10 = 2.8; a has id 7 and gives 1.2.
  EXPECT_EQ(vowel_lengths(*out), (std::vector<float>{2.8f, 1.2f}));
  auto durations = predict_duration(shared(), std::vector<std::int64_t>{0, 0}, StyleId{7});
  ASSERT_TRUE(durations);
  EXPECT_EQ(durations->at(0).get(), 0.5f);
}

TEST_F(Prediction, Errors) {
  const auto valid = worked_example();
  auto invalid = valid;
  // The phrase has two moras, so accent 3 lies past its end.
  invalid[1].accent = 3;
  const std::vector<AccentPhrase> none;
  // A success maps to 255, which is none of the kinds expected below, so it fails the comparison
  // without a call to error().
  const auto kind_of = [](const Result<std::vector<AccentPhrase>>& r) {
    return r ? static_cast<ErrorKind>(255) : r.error().kind();
  };
  // Validation comes before the style lookup.
  EXPECT_EQ(kind_of(replace_mora_data(shared(), invalid, StyleId{99})), ErrorKind::InvalidQuery);
  auto unknown = replace_mora_data(shared(), valid, StyleId{99});
  ASSERT_EQ(kind_of(unknown), ErrorKind::StyleNotFound);
  EXPECT_EQ(unknown.error().message(),
            "`99` "
            "([streaming_talk])"
            "に対するスタイルが見つかりませんでした。音声モデルが読み込まれていないか、読み込みが解"
            "除されています");
  // An empty list is no shortcut: the style is still looked up.
  EXPECT_EQ(kind_of(replace_mora_pitch(shared(), none, StyleId{99})), ErrorKind::StyleNotFound);

  // The duration model gets 9 phonemes and the intonation model 7 vowels, which tells the two
  // apart in the messages. Style 12 gets as far as the second model, so its durations were
  // accepted.
  const struct {
    std::uint32_t style;
    const std::vector<AccentPhrase>* phrases;
    const char* cause;
  } runs[] = {
      {11, &valid, "`predict_duration` returned 8 values for 9 inputs"},
      {11, &none, "`predict_duration` returned 1 values for 2 inputs"},  // the models run on [0, 0]
      {12, &valid, "`predict_intonation` returned 6 values for 7 inputs"},
      {12, &none, "`predict_intonation` returned 1 values for 2 inputs"},
      {14, &valid, "`predict_duration` returned an array that contains: NaN"},
  };
  for (const auto& c : runs) {
    auto out = replace_mora_data(shared(), *c.phrases, StyleId{c.style});
    ASSERT_EQ(kind_of(out), ErrorKind::RunModel) << c.style;
    EXPECT_EQ(out.error().message(), "正常に推論することができませんでした");
    EXPECT_EQ(cause_messages(out.error()), (std::vector<std::string>{c.cause})) << c.style;
  }
  // With style 14 replace_mora_data stops at the NaN in the durations; the pitch step alone
  // reaches the +inf.
  auto inf = replace_mora_pitch(shared(), valid, StyleId{14});
  ASSERT_FALSE(inf);
  EXPECT_EQ(
      cause_messages(inf.error()),
      (std::vector<std::string>{"`predict_intonation` returned an array that contains: +inf"}));
  auto fine = replace_mora_data(shared(), none, StyleId{10});
  ASSERT_TRUE(fine);
  EXPECT_TRUE(fine->empty());
}

}  // namespace
}  // namespace quorlith

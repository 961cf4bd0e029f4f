/*
 * Checks that full-context labels turn back into accent phrases with the right moras, accent,
 * pauses and question flags, and that unusable labels fail with an exact message. PhraseSpec
 * values go through build, which derives the counted sections, and phrases_of hands the labels to
 * accent_phrases_from_labels. Phonemes with equal sections are read as one mora, so the clamping
 * in build decides how very long phrases come back. The phoneme-pair test calls mora_from_phonemes
 * directly.
 */
#include "engine/talk/accent_phrases_from_labels.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorlith {
namespace {

// A small label builder for the cases the real front end cannot reach easily:
// phrases of moras (one or two phonemes each) grouped into breath groups, with
// the sections clamped as the front end clamps them.
struct PhraseSpec {
  std::vector<std::vector<std::string>> moras;
  int accent_type = 0;  // 0: flat
  bool interrogative = false;
};
using GroupSpec = std::vector<PhraseSpec>;

// The upper bounds used here reach at most 199, so the cast to eight bits loses nothing. Counts
// past a bound all become that bound and look equal.
std::uint8_t clamp(int v, int lo, int hi) {
  return static_cast<std::uint8_t>(std::clamp(v, lo, hi));
}

// Index 2 is the phoneme the label stands for. Without mora, phrase and group sections it is a
// silence or pause label.
FullContextLabel bare(const char* phoneme) {
  FullContextLabel label;
  label.phonemes[2] = phoneme;
  return label;
}

std::vector<FullContextLabel> build(const std::vector<GroupSpec>& groups) {
  // The totals are needed before the first label, because each group also states how many phrases
  // and moras remain.
  int phrase_total = 0, mora_total = 0;
  for (const auto& g : groups) {
    phrase_total += static_cast<int>(g.size());
    for (const auto& p : g) mora_total += static_cast<int>(p.moras.size());
  }
  std::vector<FullContextLabel> labels{bare("sil")};
  int phrases_before = 0, moras_before = 0;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    if (gi > 0) labels.push_back(bare("pau"));
    const auto& g = groups[gi];
    int group_moras = 0;
    for (const auto& p : g) group_moras += static_cast<int>(p.moras.size());
    // Counts run from both ends and include the group itself. With groups of 2, 1 and 2 phrases
    // and 7, 2 and 7 moras, the middle one is group 2 from either end, starts at phrase 3 with 3
    // left, and at mora 8 with 9 left.
    LabelBreathGroup i{clamp(static_cast<int>(g.size()), 1, 49),
                       clamp(group_moras, 1, 99),
                       clamp(static_cast<int>(gi) + 1, 1, 19),
                       clamp(static_cast<int>(groups.size() - gi), 1, 19),
                       clamp(phrases_before + 1, 1, 49),
                       clamp(phrase_total - phrases_before, 1, 49),
                       clamp(moras_before + 1, 1, 199),
                       clamp(mora_total - moras_before, 1, 199)};
    int moras_in_group = 0;
    for (std::size_t pi = 0; pi < g.size(); ++pi) {
      const auto& p = g[pi];
      int n = static_cast<int>(p.moras.size());
      // A flat phrase is labelled with its accent on the last mora, so five moras of type 0 give
      // 5.
      int accent = p.accent_type == 0 ? n : p.accent_type;
      LabelAccentPhrase f{clamp(n, 1, 49),
                          clamp(accent, 1, 49),
                          p.interrogative,
                          clamp(static_cast<int>(pi) + 1, 1, 49),
                          clamp(static_cast<int>(g.size() - pi), 1, 49),
                          clamp(moras_in_group + 1, 1, 99),
                          clamp(group_moras - moras_in_group, 1, 99)};
      for (int m = 0; m < n; ++m) {
        int pos = m + 1;
        // The first value is the distance from the accent, negative before it. With accent 1 it
        // reaches 49 at position 50 and stays there; the third value leaves 49 only when fewer
        // than 48 moras follow.
        LabelMora a{static_cast<std::int8_t>(std::clamp(pos - accent, -49, 49)), clamp(pos, 1, 49),
                    clamp(n - pos + 1, 1, 49)};
        for (const auto& ph : p.moras[static_cast<std::size_t>(m)]) {
          FullContextLabel label = bare(ph.c_str());
          label.mora = a;
          label.accent_phrase = f;
          label.breath_group = i;
          labels.push_back(label);
        }
      }
      moras_in_group += n;
    }
    phrases_before += static_cast<int>(g.size());
    moras_before += group_moras;
  }
  labels.push_back(bare("sil"));
  // Runs over the finished list so that sil and pau labels carry the utterance totals too.
  for (auto& l : labels) {
    l.utterance = {clamp(static_cast<int>(groups.size()), 1, 19), clamp(phrase_total, 1, 49),
                   clamp(mora_total, 1, 199)};
  }
  return labels;
}

std::vector<AccentPhrase> phrases_of(const std::vector<FullContextLabel>& labels) {
  auto result = accent_phrases_from_labels(labels);
  if (!result) {
    // ASSERT macros need a void function, so the failure is recorded here and an empty list
    // returned.
    ADD_FAILURE() << result.error()->message();
    return {};
  }
  return std::move(result).value();
}

std::string texts(const AccentPhrase& phrase) {
  std::string s;
  for (const auto& m : phrase.moras) s += m.text;
  return s;
}

const PhraseSpec kKonnichiwa{{{"k", "o"}, {"N"}, {"n", "i"}, {"ch", "i"}, {"w", "a"}}, 0};
const PhraseSpec kKiku{{{"k", "I"}, {"k", "u"}}, 1};

TEST(AccentPhrasesFromLabels, SilenceOnlyGivesNothing) {
  EXPECT_TRUE(phrases_of({bare("sil"), bare("sil")}).empty());
  EXPECT_TRUE(phrases_of({}).empty());
}

TEST(AccentPhrasesFromLabels, MorasOfOnePhrase) {
  auto phrases = phrases_of(build({{kKonnichiwa}}));
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(texts(phrases[0]), "コンニチワ");
  EXPECT_EQ(phrases[0].accent, 5u);  // flat: the mora count
  EXPECT_FALSE(phrases[0].pause_mora);
  EXPECT_FALSE(phrases[0].is_interrogative);
  const Mora& n = phrases[0].moras[1];
  EXPECT_FALSE(n.consonant);
  EXPECT_FALSE(n.consonant_length);
  const Mora& chi = phrases[0].moras[3];
  ASSERT_TRUE(chi.consonant);
  EXPECT_TRUE(chi.consonant_length);
}

TEST(AccentPhrasesFromLabels, DevoicedVowelKeepsTheVoicedKana) {
  auto phrases = phrases_of(build({{kKiku}}));
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(texts(phrases[0]), "キク");
  EXPECT_EQ(phrases[0].accent, 1u);
}

TEST(AccentPhrasesFromLabels, PauseMoraEndsEveryBreathGroupButTheLast) {
  PhraseSpec question = kKiku;
  question.interrogative = true;
  auto phrases = phrases_of(build({{kKonnichiwa, kKiku}, {question}, {kKiku, kKonnichiwa}}));
  ASSERT_EQ(phrases.size(), 5u);
  std::vector<bool> pauses, questions;
  for (const auto& p : phrases) {
    pauses.push_back(p.pause_mora.has_value());
    questions.push_back(p.is_interrogative);
  }
  // Phrases 1 and 2 each end a breath group that another group follows. Phrase 4 ends the last
  // group and gets no pause.
  EXPECT_EQ(pauses, (std::vector<bool>{false, true, true, false, false}));
  EXPECT_EQ(questions, (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(phrases[1].pause_mora->text, "、");
  EXPECT_FALSE(phrases[1].pause_mora->consonant);
}

TEST(AccentPhrasesFromLabels, MergedMorasOfAVeryLongPhraseAreDropped) {
  // Positions 50 to 72 all get the section 49, 49, 49, since 50 - 1 = 49 and 120 - 72 + 1 = 49.
  // The whole run goes, without one mora being kept, which leaves 49 before it and 48 after.
  PhraseSpec long_phrase{std::vector<std::vector<std::string>>(120, {"k", "a"}), 1};
  auto phrases = phrases_of(build({{long_phrase}}));
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(phrases[0].moras.size(), 120u - 23u);  // positions 50 to 72
  EXPECT_EQ(phrases[0].accent, 1u);
}

// Every consonant and vowel text, known or not, makes the same mora on each call.
TEST(AccentPhrasesFromLabels, MoraOfEachPhonemePair) {
  struct Case {
    const char* consonant;  // null: none
    const char* vowel;
    const char* text;  // null: an invalid consonant
  };
  // A null consonant means the vowel stands alone, while an empty string counts as a consonant and
  // is refused. Without a consonant, pau and the sil texts become the mora's text as they are.
  const Case cases[] = {
      {nullptr, "a", "ア"},      {"k", "a", "カ"},        {"ky", "o", "キョ"},
      {"k", "U", "ク"},          {nullptr, "N", "ン"},    {nullptr, "cl", "ッ"},
      {"sh", "I", "シ"},         {"v", "u", "ヴ"},        {"x", "a", nullptr},
      {"a", "i", nullptr},       {"pau", "a", nullptr},   {"kyy", "a", nullptr},
      {"", "a", nullptr},        {nullptr, "pau", "pau"}, {nullptr, "sil", "sil"},
      {nullptr, "silB", "silB"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      FullContextLabel consonant = bare(c.consonant ? c.consonant : "");
      FullContextLabel vowel = bare(c.vowel);
      CauseOr<Mora> mora = mora_from_phonemes(c.consonant ? &consonant : nullptr, vowel);
      const std::string name = std::string(c.consonant ? c.consonant : "-") + " " + c.vowel;
      ASSERT_EQ(mora.ok(), c.text != nullptr) << name;
      if (!mora) continue;
      EXPECT_EQ(mora->text, c.text) << name;
      EXPECT_EQ(mora->consonant.has_value(), c.consonant != nullptr) << name;
      EXPECT_EQ(mora->consonant_length.has_value(), c.consonant != nullptr) << name;
      EXPECT_EQ(fmt_mora_tail(mora->vowel), c.vowel) << name;
    }
  }
}

TEST(AccentPhrasesFromLabels, Failures) {
  // Three phonemes sharing a mora section outside the merge rule.
  PhraseSpec too_long{{{"k", "y", "a"}}, 1};
  // In a phrase of 99 moras with accent 1, positions 50 and 51 share one mora
  // section: ア and イ there read as consonant "a" and vowel "i".
  PhraseSpec merged{std::vector<std::vector<std::string>>(99, {"a"}), 1};
  // Index 50 is position 51, the last one whose count from the end is still 49 (99 - 51 + 1).
  merged.moras[50] = {"i"};
  PhraseSpec unknown_consonant{{{"x", "a"}}, 1};
  struct Case {
    std::vector<FullContextLabel> labels;
    const char* message;
  };
  const Case cases[] = {
      {build({{too_long}}),
       "入力テキストからのフルコンテキストラベル抽出に失敗しました: too long mora"},
      {build({{unknown_consonant}}),
       "入力テキストからのフルコンテキストラベル抽出に失敗しました: "
       "QUORLITHの`consonant`として不正、もしくは未知の音素が発生しました: x"},
      {build({{merged}}),
       "入力テキストからのフルコンテキストラベル抽出に失敗しました: "
       "QUORLITHの`consonant`として不正、もしくは未知の音素が発生しました: a"},
  };
  for (const auto& c : cases) {
    auto result = accent_phrases_from_labels(c.labels);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()->message(), c.message);
  }
}

}  // namespace
}  // namespace quorlith

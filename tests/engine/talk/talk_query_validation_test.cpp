/*
 * Checks the validation of moras, accent phrases and whole queries, and the way back from the
 * validated form. A failure is compared as a full chain of messages, from the outermost error to
 * its deepest cause. Each level puts its own messages in front of those from the level below, so
 * the expected chains are built from shared tails.
 */
#include "engine/talk/talk_query_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlith {
namespace {

// The two flags are independent so that a mora with a consonant but no consonant length, or the
// reverse, can be built.
Mora mora(bool consonant, bool consonant_length) {
  Mora m;
  m.text = "カ";
  if (consonant) m.consonant = Consonant::k;
  if (consonant_length) m.consonant_length = PositiveFinite::constant(0.05f);
  m.vowel = MoraTail(MoraTailKind::a);
  m.vowel_length = PositiveFinite::constant(0.1f);
  return m;
}

std::vector<std::string> chain(const Error& error) {
  std::vector<std::string> out{error.message()};
  for (auto& m : cause_messages(error)) out.push_back(m);
  return out;
}

// Both half-filled moras give this same chain, whichever of the two fields is absent.
const std::vector<std::string> kPartialMora = {
    "不正なモーラです", "`consonant`と`consonant_length`が不正です", "不正な組み合わせです",
    "この二つの有無は一致していなければなりません"};

TEST(TalkQueryValidation, Mora) {
  EXPECT_TRUE(validate_mora(mora(true, true)));
  EXPECT_TRUE(validate_mora(mora(false, false)));
  EXPECT_EQ(chain(validate_mora(mora(true, false)).error()), kPartialMora);
  EXPECT_EQ(chain(validate_mora(mora(false, true)).error()), kPartialMora);
  const auto checked = validate_mora(mora(true, true));
  EXPECT_EQ(checked->text, "カ");
  EXPECT_EQ(mora_from_validated(*checked), mora(true, true));
}

TEST(TalkQueryValidation, AccentPhrase) {
  const Mora good = mora(true, true);
  const Mora bad = mora(true, false);
  const std::vector<std::string> accent_chain = {
      "不正なアクセント句です", "`moras`と`accent`が不正です", "不正な組み合わせです",
      "アクセント位置はモーラ数を超過してはいけません"};
  // Takes `head` by value, so the shared tail is appended to a copy and can be used again.
  auto with_head = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // An accent equal to the number of moras passes; 4 on three moras fails, and so does 1 on none.
  // The accent is checked before the moras, and with two bad moras the first one, moras[1], is
  // reported. The pause mora goes through the same mora check.
  const struct {
    AccentPhrase phrase;
    std::vector<std::string> chain;  // empty: passes
  } cases[] = {
      {{{good, good, good}, 3, std::nullopt, false}, {}},
      {{{good, good, good}, 4, std::nullopt, false}, accent_chain},
      {{{good, bad, good}, 4, std::nullopt, false}, accent_chain},  // the accent goes first
      {{{}, 1, std::nullopt, false}, accent_chain},
      {{{good, bad, bad}, 1, std::nullopt, false},
       with_head({"不正なアクセント句です", "moras[1]が不正です"}, kPartialMora)},
      {{{good}, 1, mora(false, false), false}, {}},
      {{{good}, 1, bad, false},
       with_head({"不正なアクセント句です", "pause_moraが不正です"}, kPartialMora)},
  };
  for (const auto& c : cases) {
    const auto checked = validate_accent_phrase(c.phrase);
    if (c.chain.empty()) {
      ASSERT_TRUE(checked);
      EXPECT_EQ(accent_phrase_from_validated(*checked), c.phrase);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(chain(checked.error()), c.chain);
    }
  }

  // A list of phrases reports the failing phrase's own error; a query wraps it.
  const std::vector<AccentPhrase> phrases = {{{good}, 1, std::nullopt, false},
                                             {{good}, 1, std::nullopt, false},
                                             {{bad}, 1, std::nullopt, false}};
  const auto list = validate_accent_phrases(phrases);
  ASSERT_FALSE(list);
  // The list's error does not say which phrase failed; index 2 appears once the query adds its own
  // messages.
  EXPECT_EQ(chain(list.error()),
            with_head({"不正なアクセント句です", "moras[0]が不正です"}, kPartialMora));
  AudioQuery query;
  query.accent_phrases = phrases;
  const auto whole = validate_query_phrases(query);
  ASSERT_FALSE(whole);
  EXPECT_EQ(chain(whole.error()),
            with_head({"不正なAudioQueryです", "`accent_phrases[2]`が不正です",
                       "不正なアクセント句です", "moras[0]が不正です"},
                      kPartialMora));
}

}  // namespace
}  // namespace quorlith

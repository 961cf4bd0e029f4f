/*
 * Checks the parsing of phoneme texts, the ids they map to and their division into consonants and
 * mora tails. The general parser accepts a phoneme of either class, while the two class parsers
 * narrow its result and add a cause that tells a wrong class from an unknown text. The last test
 * goes through all ids and shows that the two classes do not overlap and leave nothing out.
 */
#include "engine/talk/phoneme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/invalid_query.h"

namespace quorlith {
namespace {

// Dereferences the result of `as` without a check, so the error passed in must be an InvalidQuery.
const InvalidQueryError& query_error(const Error& error) {
  return error.as<errors::InvalidQuery>()->error;
}

TEST(Phoneme, ParseTable) {
  // A text that contains lower-case "sil" anywhere is a silence: it has the id of pau but keeps
  // its own spelling. Matching is case-sensitive, and blanks or full-width letters are not
  // normalized.
  const struct {
    const char* text;
    std::int64_t id;  // -1: rejected
    bool silence;
  } cases[] = {
      {"pau", 0, false},  {"sil", 0, true},  {"silB", 0, true},  {"asilb", 0, true},
      {"xsily", 0, true}, {"z", 44, false},  {"N", 4, false},    {"n", 28, false},
      {"A", 1, false},    {"cl", 11, false}, {"Sil", -1, false}, {"SIL", -1, false},
      {"", -1, false},    {" a", -1, false}, {"a ", -1, false},  {"ａ", -1, false},
  };
  for (const auto& c : cases) {
    Result<Phoneme> p = parse_phoneme(c.text);
    if (c.id < 0) {
      ASSERT_FALSE(p) << c.text;
      EXPECT_STREQ(query_error(p.error()).what(), "音素");
      EXPECT_EQ(query_error(p.error()).source(), nullptr);
      continue;
    }
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(phoneme_to_id(*p), c.id) << c.text;
    EXPECT_EQ(p->is_silence(), c.silence) << c.text;
    EXPECT_EQ(p->text(), c.text);
  }
}

TEST(Phoneme, ClassParsers) {
  EXPECT_EQ(*parse_consonant("ky"), Consonant::ky);
  // "cl" and "sil" are phonemes of the other class, whereas "x" is no phoneme at all; the message
  // is alike and the cause tells them apart.
  const struct {
    Result<Consonant> result;
    const char* message;
    const char* cause;
  } consonants[] = {
      {parse_consonant("cl"), "不正な子音です: \"cl\"", "子音ではありません"},
      {parse_consonant("sil"), "不正な子音です: \"sil\"", "子音ではありません"},
      {parse_consonant("x"), "不正な子音です: \"x\"", "不正な音素です: \"x\""},
  };
  for (const auto& c : consonants) {
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().kind(), ErrorKind::InvalidQuery);
    EXPECT_EQ(c.result.error().message(), c.message);
    EXPECT_EQ(cause_messages(c.result.error()), std::vector<std::string>{c.cause});
  }
  Result<MoraTail> k = parse_non_consonant("k");
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().message(), "不正な非子音です: \"k\"");
  EXPECT_EQ(cause_messages(k.error()), std::vector<std::string>{"子音です"});
  Result<MoraTail> sil = parse_non_consonant("silE");
  ASSERT_TRUE(sil);
  EXPECT_EQ(fmt_mora_tail(*sil), "silE");
  EXPECT_EQ(sil->code(), PhonemeCode::pau);
  EXPECT_EQ(fmt_mora_tail(*parse_non_consonant("U")), "U");
}

TEST(Phoneme, IdsAndClasses) {
  std::set<std::string> consonant_texts;
  for (int c = 0; c < kConsonantCount; ++c) {
    consonant_texts.insert(std::string(fmt_consonant(static_cast<Consonant>(c))));
  }
  EXPECT_EQ(consonant_texts.size(), 32u);
  EXPECT_EQ(static_cast<int>(consonant_code(Consonant::b)), 8);
  EXPECT_EQ(static_cast<int>(consonant_code(Consonant::z)), 44);
  int tails = 0;
  for (std::int64_t id = 0; id < kPhonemeCodeCount; ++id) {
    const Phoneme p = phoneme_from_index(id);
    EXPECT_FALSE(p.is_silence());
    EXPECT_EQ(phoneme_to_id(p), id);
    EXPECT_EQ(*parse_phoneme(p.text()), p);
    // Every phoneme is in exactly one class.
    const bool consonant = parse_consonant(p.text()).ok();
    const bool tail = parse_non_consonant(p.text()).ok();
    // Comparing the two flags for inequality means that exactly one of the parsers accepted the
    // text.
    EXPECT_NE(consonant, tail) << p.text();
    tails += tail;
    if (consonant) {
      EXPECT_TRUE(consonant_texts.count(std::string(p.text())));
    }
  }
  EXPECT_EQ(tails, 13);  // plus the silence value: 14 mora tails
}

}  // namespace
}  // namespace quorlith

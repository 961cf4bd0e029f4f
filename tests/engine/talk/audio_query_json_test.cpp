/*
 * Pins down the JSON form of an audio query: what the writer prints, which inputs the reader
 * accepts, and the exact text and column of its faults. Most inputs put a phrase, a mora or one
 * field value into an otherwise valid query. read_text reduces a parse to one string, ok or the
 * fault message, and hands over the query on request. Columns count from 1, so an edit to the
 * shared texts shifts the expected numbers behind it.
 */
#include "engine/talk/audio_query_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quorlith {
namespace {

// The writer test compares with this text and with_field edits it, so key order, spacing and the
// 1.0 form of whole floats all matter.
constexpr const char* kDefaultQuery =
    R"({"accent_phrases":[],"speedScale":1.0,"pitchScale":0.0,"intonationScale":1.0,)"
    R"("volumeScale":1.0,"prePhonemeLength":0.1,"postPhonemeLength":0.1,)"
    R"("outputSamplingRate":24000,"outputStereo":false,"kana":null})";

constexpr const char* kMora =
    R"({"text":"キャ","consonant":"ky","consonant_length":0.05,"vowel":"a","vowel_length":0.1,"pitch":5.5})";

// On a fault out keeps its old value; on success the whole query is replaced, so a test can reuse
// one variable.
std::string read_text(const std::string& text, AudioQuery* out = nullptr) {
  CauseOr<AudioQuery> query = audio_query_from_json(text);
  if (!query) return query.error()->message();
  if (out) *out = std::move(query).value();
  return "ok";
}

// A query whose only phrase is `phrase`.
std::string with_phrase(const std::string& phrase) {
  return R"({"accent_phrases":[)" + phrase +
         R"(],"speedScale":1,"pitchScale":0,"intonationScale":1,"volumeScale":1,)"
         R"("prePhonemeLength":0.1,"postPhonemeLength":0.1,"outputSamplingRate":24000,)"
         R"("outputStereo":false})";
}
// The mora starts at column 30: 19 characters lead up to the phrase and 10 more up to the mora.
std::string with_mora(const std::string& mora) {
  return with_phrase(R"({"moras":[)" + mora + R"(],"accent":1})");
}
// The default query with one field replaced.
std::string with_field(const std::string& key, const std::string& value) {
  std::string text = kDefaultQuery;
  // The 3 covers the key's two quotes and the colon: for speedScale, 21 + 10 + 3 = 34 is the index
  // where 1.0 starts. The value ends at the next comma or closing brace, which works because no
  // default value contains either. The key must be one of the default query's.
  const std::size_t k = text.find("\"" + key + "\":");
  const std::size_t v = k + key.size() + 3;
  const std::size_t end = text.find_first_of(",}", v);
  return text.replace(v, end - v, value);
}

TEST(AudioQueryJson, DefaultQueryWritesExactly) {
  EXPECT_EQ(audio_query_to_json(AudioQuery{}), kDefaultQuery);
}

TEST(AudioQueryJson, RoundTrip) {
  AudioQuery query;
  // The pause mora leaves out consonant and consonant_length, which are written below as explicit
  // nulls.
  ASSERT_EQ(read_text(with_phrase(std::string(R"({"moras":[)") + kMora +
                                  R"(],"accent":1,"pause_mora":{"text":"、","vowel":"pau",)"
                                  R"("vowel_length":0.3,"pitch":-0.0},"is_interrogative":true})"),
                      &query),
            "ok");
  query.kana = "キャ'";
  // Neither number is exact as a 32-bit float, yet they are written as 1e-7 and 1e13, which is
  // enough to read the same floats back.
  query.pitch_scale = 1e-7f;
  query.intonation_scale = 1e13f;
  const std::string text = audio_query_to_json(query);
  EXPECT_EQ(
      text,
      R"({"accent_phrases":[{"moras":[)" + std::string(kMora) +
          R"(],"accent":1,"pause_mora":{"text":"、","consonant":null,"consonant_length":null,)"
          R"("vowel":"pau","vowel_length":0.3,"pitch":-0.0},"is_interrogative":true}],)"
          R"("speedScale":1.0,"pitchScale":1e-7,"intonationScale":1e13,"volumeScale":1.0,)"
          R"("prePhonemeLength":0.1,"postPhonemeLength":0.1,"outputSamplingRate":24000,)"
          R"("outputStereo":false,"kana":"キャ'"})");
  AudioQuery back;
  ASSERT_EQ(read_text(text, &back), "ok");
  EXPECT_EQ(back, query);
  // Equality treats -0.0 and 0.0 as the same, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(back.accent_phrases[0].pause_mora->pitch));
}

TEST(AudioQueryJson, ValuesAsRead) {
  AudioQuery q;
  ASSERT_EQ(read_text(with_field("speedScale", "2"), &q), "ok");
  EXPECT_EQ(q.speed_scale.get(), 2.0f);
  ASSERT_EQ(read_text(with_field("outputSamplingRate", "48000"), &q), "ok");
  EXPECT_EQ(q.output_sampling_rate.get(), 48000u);
  // pitchScale keeps the sign of -0.0, whereas speedScale refuses the same text as negative.
  ASSERT_EQ(read_text(with_field("pitchScale", "-0.0"), &q), "ok");
  EXPECT_TRUE(std::signbit(q.pitch_scale));
  // The reader does not tie these fields together: a consonant may come without its length, and
  // the text need not match the phonemes.
  ASSERT_EQ(
      read_text(
          with_mora(R"({"text":"a","consonant":"k","vowel":"silB","vowel_length":0,"pitch":1})"),
          &q),
      "ok");
  const Mora& m = q.accent_phrases[0].moras[0];
  EXPECT_EQ(m.consonant, Consonant::k);
  EXPECT_EQ(m.consonant_length, std::nullopt);
  EXPECT_EQ(fmt_mora_tail(m.vowel), "silB");
  EXPECT_FALSE(q.accent_phrases[0].is_interrogative);
  // The array form: every field but is_interrogative present.
  ASSERT_EQ(
      read_text(R"([[[[["ア",null,null,"a",0.1,0]],1,null]],1,0,1,1,0.1,0.1,24000,true,"ア"])", &q),
      "ok");
  EXPECT_TRUE(q.output_stereo);
  EXPECT_EQ(q.kana, "ア");
  EXPECT_EQ(q.accent_phrases[0].moras[0].text, "ア");
}

TEST(AudioQueryJson, FaultTexts) {
  const std::string accent0 = with_phrase(R"({"moras":[],"accent":0})");
  // Columns show where reading stopped. A bad scalar points at its last character: a speedScale
  // value starts at column 35, so -0.0 ends at 38. A missing field or a short array points at the
  // closing bracket, a duplicate at the end of the second key. 1e39 is infinite because a 32-bit
  // float ends near 3.4e38.
  const struct {
    std::string input;
    std::string text;
  } cases[] = {
      {with_field("speedScale", "-0.0"), "Number is negative at line 1 column 38"},
      {with_field("speedScale", "1e39"), "Number is infinite at line 1 column 38"},
      {with_field("outputSamplingRate", "48001"),
       "invalid value: integer `48001`, expected a 32-bit unsigned integer that is a non-zero "
       "multiple of 24000 at line 1 column 168"},
      {with_field("outputSamplingRate", "0"),
       "invalid value: integer `0`, expected a 32-bit unsigned integer that is a non-zero "
       "multiple of 24000 at line 1 column 164"},
      {with_field("outputSamplingRate", "2.5"),
       "invalid type: floating point `2.5`, expected a 32-bit unsigned integer that is a "
       "non-zero multiple of 24000 at line 1 column 166"},
      {with_field("outputStereo", "1"),
       "invalid type: integer `1`, expected a boolean at line 1 column 185"},
      {with_field("accent_phrases", "{}"),
       "invalid type: map, expected a sequence at line 1 column 18"},
      {with_field("kana", "5"),
       "invalid type: integer `5`, expected a string at line 1 column 198"},
      {accent0, "invalid value: integer `0`, expected a nonzero usize at line 1 column 41"},
      {with_phrase(R"({"moras":[],"accent":1.5})"),
       "invalid type: floating point `1.5`, expected a nonzero usize at line 1 column 43"},
      {with_phrase(R"({"moras":[]})"), "missing field `accent` at line 1 column 31"},
      {with_phrase(R"({"moras":[],"accent":1,"accent":2})"),
       "duplicate field `accent` at line 1 column 50"},
      {with_phrase(R"([[],1])"),
       "invalid length 2, expected struct AccentPhrase with 4 elements at line 1 column 25"},
      {with_phrase(R"("x")"),
       "invalid type: string \"x\", expected struct AccentPhrase at line 1 column 22"},
      {with_mora(R"({"text":"a","pitch":1})"), "missing field `vowel` at line 1 column 51"},
      {with_mora(R"({"text":"a","vowel":"a","vowel_length":1,"pitch":1,"pitch":2})"),
       "duplicate field `pitch` at line 1 column 87"},
      {with_mora(R"({"text":"a","consonant":"a","vowel":"a","vowel_length":1,"pitch":1})"),
       "invalid value: string \"a\", expected a string that represents a consonant at line 1 "
       "column 56"},
      {with_mora(R"({"text":"a","vowel":"k","vowel_length":1,"pitch":1})"),
       "invalid value: string \"k\", expected a string that represents a non-consonant phoneme "
       "at line 1 column 52"},
      {with_mora(R"({"text":"a","vowel":1,"vowel_length":1,"pitch":1})"),
       "invalid type: integer `1`, expected a string that represents a non-consonant phoneme "
       "at line 1 column 50"},
      {with_mora(R"({"text":"a","vowel":"a","vowel_length":"x","pitch":1})"),
       "invalid type: string \"x\", expected f32 at line 1 column 71"},
      {with_mora(R"({"text":null,"vowel":"a","vowel_length":1,"pitch":1})"),
       "invalid type: null, expected a string at line 1 column 41"},
      {with_mora(R"(["a",null,null,"a",1])"),
       "invalid length 5, expected struct Mora with 6 elements at line 1 column 50"},
      {with_mora(R"(["a",null,null,"a",1,2,3])"), "trailing characters at line 1 column 53"},
      {with_mora(R"({"text":"a","vowel":"a","vowel_length":1,"pitch":1,"extra":{"a":[1,2]}})"),
       "ok"},
      {R"([[],1,0,1,1,0.1,0.1,24000])",
       "invalid length 8, expected struct AudioQuery with 10 elements at line 1 column 26"},
      {std::string(kDefaultQuery) + "x", "trailing characters at line 1 column 203"},
      {std::string(kDefaultQuery).substr(0, 100),
       "EOF while parsing a string at line 1 column 100"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct AudioQuery at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.input), c.text) << c.input;
}

TEST(AudioQueryJson, NestingLimitInsideUnknownKey) {
  // The query, its phrase list, a phrase, its mora list and a mora make five levels.
  auto mora = [](int levels) {
    // The reader does not know the key extra and skips its value, but the brackets inside still
    // count as nesting.
    return R"({"text":"a","vowel":"a","vowel_length":1,"pitch":1,"extra":)" +
           std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']') + "}";
  };
  // 5 + 122 = 127 levels pass; one more makes 128 and fails.
  EXPECT_EQ(read_text(with_mora(mora(122))), "ok");
  const std::string text = with_mora(mora(123));
  const std::string head = with_mora(mora(0));
  // The 8 is the length of the key with its quotes and colon, so extra counts the characters
  // before the first inner bracket, and the 123rd bracket stands at column extra + 123.
  const std::size_t extra = head.find("\"extra\":") + 8;
  EXPECT_EQ(read_text(text),
            "recursion limit exceeded at line 1 column " + std::to_string(extra + 123));
}

TEST(AudioQueryJson, BadInputGivesTheFaultNeverACrash) {
  const std::string text = with_mora(kMora);
  // The text is complete only with its last brace, so each shorter prefix, the empty one included,
  // must be a fault.
  for (std::size_t n = 0; n < text.size(); ++n) {
    EXPECT_NE(read_text(text.substr(0, n)), "ok") << n;
  }
  // Deep input has to end in a fault; recursing once per bracket without a limit could exhaust the
  // stack.
  EXPECT_NE(read_text(std::string(1 << 20, '[')), "ok");
  EXPECT_NE(read_text(std::string(1 << 20, '{')), "ok");
  EXPECT_NE(read_text("{\"accent_phrases\":" + std::string(100000, '[')), "ok");
  // The length is given because the first byte is a NUL, which would otherwise end the literal and
  // leave an empty string.
  EXPECT_NE(read_text(std::string("\x00\xff\xfe{", 4)), "ok");
}

}  // namespace
}  // namespace quorlith

/*
 * Checks the conversion of raw UTF-8 text into the full-width form given to the analyser, and the
 * table behind it. A helper runs text2mecab on a prefilled buffer and returns its code, text and
 * warnings together. The cases cover replaced, copied and dropped characters, broken byte
 * sequences, refused arguments and the exact point where the output no longer fits. Codes are 0
 * for success, 1 for unusable arguments and 2 for too little room.
 */
#include "openjtalk/text2mecab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "openjtalk/text2mecab_table.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;

constexpr const char kWrongCharacter[] = "WARNING: text2mecab() in text2mecab: Wrong character.\n";

struct Normalised {
  int code;
  std::string text;
  std::string warnings;
};

Normalised Normalise(const std::string& input, size_t size = 8192) {
  // Filled with x, so a terminator that was not written cannot pass for an empty text.
  std::vector<char> buffer(size, 'x');
  Normalised result;
  result.warnings =
      CaptureStderr([&] { result.code = text2mecab(buffer.data(), size, input.c_str()); });
  // Bounded by size, so an unterminated buffer is not read past its end.
  result.text = std::string(buffer.data(), strnlen(buffer.data(), size));
  return result;
}

TEST(Text2MecabTable, HasTheRowsInOrder) {
  // Asserted first because the rows are then indexed up to 183.
  ASSERT_EQ(TEXT2MECAB_RULE_COUNT, 184);
  struct Row {
    int index;
    const char* key;
    const char* replacement;
  };
  // ASCII rows sit at their code less 0x20, so A (0x41) is row 33. The last two rows replace a
  // lone sound mark with nothing, which is why ｶﾟ comes out as カ.
  const Row rows[] = {
      {0, " ", "　"},   {1, "!", "！"},    {2, "\"", "”"},    {7, "'", "’"},     {13, "-", "−"},
      {33, "A", "Ａ"},  {60, "\\", "￥"},  {64, "`", "‘"},    {94, "~", "〜"},   {95, "ｳﾞ", "ヴ"},
      {96, "ｶﾞ", "ガ"}, {115, "ﾎﾞ", "ボ"}, {116, "ﾊﾟ", "パ"}, {120, "ﾎﾟ", "ポ"}, {121, "｡", "。"},
      {122, "｢", "「"}, {125, "･", "・"},  {126, "ｦ", "ヲ"},  {127, "ｧ", "ァ"},  {136, "ｰ", "ー"},
      {137, "ｱ", "ア"}, {181, "ﾝ", "ン"},  {182, "ﾞ", ""},    {183, "ﾟ", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_STREQ(text2mecab_rules[row.index].key, row.key);
    EXPECT_STREQ(text2mecab_rules[row.index].replacement, row.replacement);
  }
  // Every printable ASCII character other than the seven special ones moves
  // to its full-width form.
  for (int c = 0x21; c <= 0x7E; ++c) {
    const std::string key(1, static_cast<char>(c));
    ASSERT_EQ(text2mecab_rules[c - 0x20].key, key);
    if (std::strchr("\"'-\\`~", c) != nullptr) continue;
    const char32_t wide = static_cast<char32_t>(c + 0xFEE0);
    // A (0x41) becomes U+FF21, which is EF BC A1 in UTF-8.
    const char expected[] = {static_cast<char>(0xE0 | (wide >> 12)),
                             static_cast<char>(0x80 | ((wide >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (wide & 0x3F)), '\0'};
    EXPECT_STREQ(text2mecab_rules[c - 0x20].replacement, expected) << key;
  }
}

TEST(Text2Mecab, ConvertsText) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Tab, line breaks and DEL vanish without a warning, while text that is already full-width
  // passes through unchanged.
  const Case cases[] = {
      {"abc 123", "ａｂｃ　１２３"},
      {"ｶﾞｷﾞ", "ガギ"},
      {"ﾞ", ""},
      {"ｶﾟ", "カ"},
      {"ｳﾞｧ", "ヴァ"},
      {"ﾊﾟﾋﾟ｡｢ｰ｣", "パピ。「ー」"},
      {"a\tb\nc\rd\x7f", "ａｂｃｄ"},
      {"~-\"'`\\", "〜−”’‘￥"},
      {"漢字かなカナＡＢ１", "漢字かなカナＡＢ１"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4-byte characters are copied too
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Normalised result = Normalise(c.input);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.text, c.output);
    EXPECT_EQ(result.warnings, "");
  }
}

TEST(Text2Mecab, SkipsBrokenSequencesWithOneWarningEach) {
  struct Case {
    const char* name;
    std::string input;
    const char* output;
    // Counts broken sequences and not bytes: the three bytes of the surrogate give one warning,
    // but F8 and FF give one each.
    int warnings;
  };
  // Some literals are split after a hex escape, because a following a or b would be read as
  // another hex digit.
  const Case cases[] = {
      {"lone continuation byte",
       "a\x80"
       "b",
       "ａｂ", 1},
      {"bytes that never start a character", "\xF8\xFF", "", 2},
      {"three-byte character cut by the end", "a\xE3\x81", "ａ", 1},
      {"four-byte character cut by the end", "\xF0\x9F\x98", "", 1},
      {"two-byte lead at the end", "\xC3", "", 1},
      {"lead byte followed by ASCII",
       "\xE3"
       "a",
       "ａ", 1},
      {"overlong form",
       "\xC0\xAF"
       "a",
       "ａ", 1},
      {"surrogate", "\xED\xA0\x80", "", 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Normalised result = Normalise(c.input);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.text, c.output);
    std::string expected;
    for (int i = 0; i < c.warnings; ++i) expected += kWrongCharacter;
    EXPECT_EQ(result.warnings, expected);
  }
}

TEST(Text2Mecab, RejectsMissingArgumentsWithoutWriting) {
  char buffer[4] = {'x', 'x', 'x', '\0'};
  EXPECT_EQ(text2mecab(nullptr, 4, "a"), 1);
  EXPECT_EQ(text2mecab(buffer, 4, nullptr), 1);
  EXPECT_EQ(text2mecab(buffer, 0, "a"), 1);
  // The arguments are checked before the buffer is touched, so the old text stays.
  EXPECT_STREQ(buffer, "xxx");
}

TEST(Text2Mecab, KeepsOneByteForTheTerminator) {
  struct Case {
    std::string input;
    int code;
    // The length of the output in bytes.
    size_t length;
  };
  std::string kanji2730, kanji2731;
  for (int i = 0; i < 2730; ++i) kanji2730 += "漢";
  kanji2731 = kanji2730 + "漢";
  // Room is measured on the output. Both 漢 and a converted a take three bytes, so 2730 of either
  // make 8190 and fit with the terminator, while 2731 make 8193 and do not.
  const Case cases[] = {
      {kanji2730, 0, 8190},
      {kanji2731, 2, 0},
      {std::string(2730, 'a'), 0, 8190},
      {std::string(2731, 'a'), 2, 0},
      {kanji2730 + "\xC3\xA9", 2, 0},  // 8192 bytes would be needed with the terminator
      {kanji2730 + "\x01", 0, 8190},   // dropped characters need no room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    const Normalised result = Normalise(c.input);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.text.size(), c.length);
  }
  // Exactly size - 1 bytes fit.
  EXPECT_EQ(Normalise("ab", 7).code, 0);
  EXPECT_EQ(Normalise("ab", 6).code, 2);
  // On overflow the text is emptied and not cut short; given the x filling, this shows that a
  // terminator was written first in the buffer.
  EXPECT_EQ(Normalise("ab", 6).text, "");
}

}  // namespace

/*
 * Checks that to_zenkaku widens printable ASCII and turns separators into the ideographic space.
 */
#include "engine/talk/text/to_zenkaku.h"

#include <gtest/gtest.h>

namespace quorlith {
namespace {

TEST(ToZenkaku, ConvertsSeparatorsAndPrintableAscii) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Tabs, line breaks, DEL and half-width kana come out unchanged, and so does text that is
  // already full-width.
  const Case cases[] = {
      {"", ""},
      {"abc 123", "ａｂｃ　１２３"},
      {"A-Z~", "Ａ－Ｚ～"},
      {"!\"#'\\`~", "！＂＃＇＼｀～"},
      {"ｱア", "ｱア"},
      {"a\tb\nc\x7f", "ａ\tｂ\nｃ\x7f"},
      {"\u00a0\u3000\u1680\u2000\u200a\u2028\u2029\u202f\u205f", "　　　　　　　　　"},
      {"\u200b\u2010\u2030", "\u200b\u2010\u2030"},  // near the separators, not separators
      {"日本 語", "日本　語"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_zenkaku(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorlith

/*
 * Covers the accepted spellings of a UUID, the texts that explain a rejected one, and random
 * generation. Parsing yields an optional without a reason; parse_failure is a separate call on the
 * same text that supplies it.
 */
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorlith {
namespace {

TEST(Uuid, FourFormsDenoteTheSameId) {
  const std::string plain = "0123abcd-ef01-4000-8000-00000000beef";
  const auto id = Uuid::parse(plain);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->to_string(), plain);
  for (const char* form : {"0123ABCDEF014000800000000000BEEF", "0123abcdef014000800000000000beef",
                           "{0123abcd-ef01-4000-8000-00000000BEEF}",
                           "urn:uuid:0123abcd-ef01-4000-8000-00000000beef"}) {
    EXPECT_EQ(Uuid::parse(form), id) << form;
  }
  // Hex digits may be in either case, but the urn:uuid: prefix must be lowercase.
  EXPECT_FALSE(Uuid::parse("URN:UUID:0123abcd-ef01-4000-8000-00000000beef"));
  EXPECT_FALSE(Uuid::parse("0123abcd-ef01-4000-8000-00000000beeg"));
}

TEST(Uuid, ParseFailureAccounts) {
  // A bad character is reported ahead of a wrong length: "0123abcx" has eight characters, just
  // like "0123abcd". Character positions count from 1 and include an opening brace, and a
  // multibyte character is named whole. Group numbers count from 0, so group 4 is the last.
  const struct {
    const char* text;
    const char* account;
  } cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"0123abcd", "invalid length: expected length 32 for simple format, found 8"},
      {"0123abcx",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `x` at 8"},
      {"{0123abcx}",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `x` at 9"},
      {"01ア",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `ア` at 3"},
      {"0123-abcd", "invalid group count: expected 5, found 2"},
      {"0123abcd-ef01-4000-8000-00000000beef0",
       "invalid group length in group 4: expected 12, "
       "found 13"},
      {"0123abc-def01-4000-8000-00000000beef",
       "invalid group length in group 0: expected 8, "
       "found 7"},
      {"a\xff", "non-UTF8 input"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Uuid::parse(c.text)) << c.text;
    EXPECT_EQ(Uuid::parse_failure(c.text), c.account) << c.text;
  }
}

TEST(Uuid, RandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const Uuid id = Uuid::new_v4();
    const std::string text = id.to_string();
    // In the hyphenated form, index 14 starts the third group and holds the version. Index 19
    // starts the fourth, whose first digit carries the variant and is limited to 8, 9, a or b.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace quorlith

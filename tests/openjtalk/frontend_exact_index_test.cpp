/*
 * Checks an index that finds the first row of a table whose leading texts equal a key, or returns
 * -1. The index is built over the caller's rows from the address of the first text, the row size,
 * the row count and the number of texts to compare. It goes on reading those rows even after it is
 * cleared, so the table must outlive it.
 */
#include "openjtalk/frontend_exact_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The key texts must stand first and side by side, since the index steps from a to b by address.
struct Rule {
  const char* a;
  const char* b;
  const char* result;
};

// Row 2 repeats row 0, so the lower index must win. Row 3 joins to the same bytes as row 0, so the
// boundary between the texts must count.
const Rule kRules[] = {
    {"名詞", "一般", "0"}, {"名詞", "*", "1"}, {"名詞", "一般", "2"},
    {"名", "詞一般", "3"}, {"", "", "4"},      {"動詞", "自立", "5"},
};

TEST(FrontendExactIndex, FindsTheFirstEqualEntry) {
  FrontendExactIndex two;
  FrontendExactIndex_build(&two, &kRules[0].a, sizeof(Rule), std::size(kRules), 2);
  FrontendExactIndex one;
  FrontendExactIndex_build(&one, &kRules[0].a, sizeof(Rule), std::size(kRules), 1);
  struct Case {
    const char* a;
    const char* b;
    long both;   // entry found by both texts
    long first;  // entry found by the first text alone
  };
  const Case cases[] = {
      {"名詞", "一般", 0, 0}, {"名詞", "*", 1, 0},    {"名", "詞一般", 3, 3},
      {"", "", 4, 4},         {"動詞", "自立", 5, 5}, {"名詞一般", "", -1, -1},
      {"名詞", "", -1, 0},    {"動", "自立", -1, -1},
  };
  for (const Case& c : cases) {
    const char* key[] = {c.a, c.b};
    EXPECT_EQ(FrontendExactIndex_find(&two, key), c.both) << c.a << " " << c.b;
    EXPECT_EQ(FrontendExactIndex_find(&one, key), c.first) << c.a;
  }
  FrontendExactIndex_clear(&two);
  FrontendExactIndex_clear(&one);
}

TEST(FrontendExactIndex, NullTextsEqualNothing) {
  const Rule with_null[] = {{"a", nullptr, "0"}, {"b", "c", "1"}, {"a", "c", "2"}};
  FrontendExactIndex index;
  FrontendExactIndex_build(&index, &with_null[0].a, sizeof(Rule), std::size(with_null), 2);
  const char* bc[] = {"b", "c"};
  const char* ac[] = {"a", "c"};
  EXPECT_EQ(FrontendExactIndex_find(&index, bc), 1);
  EXPECT_EQ(FrontendExactIndex_find(&index, ac), 2);
  // Clearing gives up the lookup structure only.
  FrontendExactIndex_clear(&index);  // scans from here on
  EXPECT_EQ(FrontendExactIndex_find(&index, bc), 1);
  EXPECT_EQ(FrontendExactIndex_find(&index, ac), 2);
}

TEST(FrontendExactIndex, FindsEveryKeyOfALargeTable) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i * 7919));
  // The pointers are taken once texts is full, because growing the vector would move its strings.
  std::vector<const char*> keys;
  for (const std::string& t : texts) keys.push_back(t.c_str());
  FrontendExactIndex index;
  FrontendExactIndex_build(&index, keys.data(), sizeof(const char*), keys.size(), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(FrontendExactIndex_find(&index, &keys[i]), static_cast<long>(i));
  }
  // The keys are multiples of 7919, so 1 is not among them.
  const char* missing = "1";
  EXPECT_EQ(FrontendExactIndex_find(&index, &missing), -1);
  FrontendExactIndex_clear(&index);
}

}  // namespace

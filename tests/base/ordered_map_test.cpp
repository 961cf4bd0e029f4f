/*
 * Checks that iteration follows insertion order through overwriting, erasing and reinserting, and
 * that lookups stay correct after an erase in a larger map.
 */
#include "base/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlith {
namespace {

// Renders entries as "key=value" in iteration order, so one comparison covers both order and
// values.
std::vector<std::string> keys(const OrderedMap<std::string, int>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k + "=" + std::to_string(v));
  return out;
}

TEST(OrderedMap, OrderIsObservable) {
  OrderedMap<std::string, int> m;
  EXPECT_TRUE(m.insert_or_assign("c", 1));
  EXPECT_TRUE(m.insert_or_assign("a", 2));
  EXPECT_TRUE(m.insert_or_assign("b", 3));
  EXPECT_FALSE(m.insert_or_assign("a", 4));  // keeps its place
  EXPECT_EQ(keys(m), (std::vector<std::string>{"c=1", "a=4", "b=3"}));
  EXPECT_EQ(m.erase("c"), 1);
  EXPECT_EQ(m.erase("c"), std::nullopt);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"a=4", "b=3"}));
  EXPECT_EQ(*m.find("b"), 3);
  // A key that was erased counts as new and goes to the end.
  EXPECT_TRUE(m.insert_or_assign("c", 5));
  EXPECT_EQ(keys(m), (std::vector<std::string>{"a=4", "b=3", "c=5"}));
  EXPECT_EQ(m.find("x"), nullptr);
  for (int i = 0; i < 1000; ++i) m.insert_or_assign("k" + std::to_string(i), i);
  m.erase("k0");
  EXPECT_EQ(*m.find("k999"), 999);
  EXPECT_EQ(m.begin()->first, "a");
  // Erasing k0 closes its gap: a, b and c hold positions 0 to 2, so k1 moves up to 3.
  EXPECT_EQ((m.begin() + 3)->first, "k1");
}

}  // namespace
}  // namespace quorlith

// The library's version text is the one the file VERSION holds.

#include "base/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/paths.h"

namespace quorlith {
namespace {

TEST(Version, IsTheTextOfTheVersionFile) {
  std::ifstream file(std::filesystem::path(testing::source_dir()) / "VERSION");
  ASSERT_TRUE(file) << "VERSION not found below " << testing::source_dir();
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(std::string(kVersion), line);
  EXPECT_FALSE(line.empty());
}

}  // namespace
}  // namespace quorlith

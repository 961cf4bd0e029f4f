/*
 * Builds a command line for MeCab's dictionary compiler and runs it in this process with standard
 * output captured.
 */
#include "support/user_dictionary_compile.h"

#include <gtest/gtest.h>

#include <vector>

#include "openjtalk/mecab_library.h"

namespace quorlith::testing {

void compile_user_dictionary(const std::string& system_dicdir, const std::string& csv,
                             const std::string& compiled) {
  std::vector<std::string> args = {
      "mecab-dict-index", "-d", system_dicdir, "-u", compiled, "-f", "utf-8", "-t", "utf-8", csv};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the call returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  ::testing::internal::CaptureStdout();
  mecab_dict_index(static_cast<int>(argv.size()), argv.data());
  ::testing::internal::GetCapturedStdout();
}

}  // namespace quorlith::testing

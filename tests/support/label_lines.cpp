/*
 * Cuts the phoneme out of each label and joins them, so "xx^xx-sil+k=o" gives "sil".
 */
#include "support/label_lines.h"

namespace quorlith::testing {

std::string LabelPhonemes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    size_t begin = line.find('-') + 1;
    if (!text.empty()) text += " ";
    text += line.substr(begin, line.find('+') - begin);
  }
  return text;
}

}  // namespace quorlith::testing

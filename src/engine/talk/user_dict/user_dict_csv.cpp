#include "engine/talk/user_dict/user_dict_csv.h"

#include "base/debug_text.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {

Result<std::string> user_dict_to_mecab_csv(const UserDictWordMap& words) {
  std::string csv;
  for (const auto& [id, word] : words) {
    if (word.surface.empty()) continue;
    if (word.surface.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Error(errors::UseUserDict{
          make_cause("the surface of the word `" + id.to_string() +
                     "` holds a line break or a NUL character: " + debug_quote(word.surface))});
    }
    std::string line = word_to_mecab_csv_line(word);
    if (line.size() > kMaxMecabCsvLineBytes) {
      return Error(errors::UseUserDict{make_cause(
          "the dictionary line of the word `" + id.to_string() + "` is " +
          std::to_string(line.size()) + " bytes long; the dictionary compiler takes at most " +
          std::to_string(kMaxMecabCsvLineBytes))});
    }
    if (!csv.empty()) csv += '\n';
    csv += line;
  }
  return csv;
}

}  // namespace quorlith

#include "engine/talk/user_dict/user_dict_csv.h"

#include "debug_text.h"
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
    if (!csv.empty()) csv += '\n';
    csv += word_to_mecab_csv_line(word);
  }
  return csv;
}

}  // namespace quorlith

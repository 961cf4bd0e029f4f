#include "engine/talk/user_dict/user_dict_csv.h"

#include "base/debug_text.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {
namespace {

// What in a surface keeps the dictionary compiler from reading it back as given: CR,
// LF and NUL end its line, blanks (space, TAB) around a field are dropped, so that a
// surface of blanks alone is an empty word, a comma ends the field and a field that
// begins with a quote is read as a quoted one.
const char* surface_fault(std::string_view surface) {
  if (surface.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return "holds a line break or a NUL character";
  }
  const std::size_t first = surface.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "holds only blanks, an empty word to the compiler";
  if (surface.find(',') != std::string_view::npos) return "holds a comma, which splits its line";
  if (surface[first] == '"') return "begins with a quote, which the compiler reads as quoting";
  return nullptr;
}

}  // namespace

Result<std::string> user_dict_to_mecab_csv(const UserDictWordMap& words) {
  std::string csv;
  for (const auto& [id, word] : words) {
    if (word.surface.empty()) continue;
    if (const char* fault = surface_fault(word.surface)) {
      return Error(
          errors::UseUserDict{make_cause("the surface of the word `" + id.to_string() + "` " +
                                         fault + ": " + debug_quote(word.surface))});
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

/*
 * Builds validated dictionary words and writes them as lines of the analyser's dictionary source.
 * Construction checks the pronunciation, derives the mora count from it and bounds the accent type
 * by that count; the CSV line later combines those stored values with the table row of the word
 * type.
 */
#include "engine/talk/user_dict/word.h"

#include "base/debug_text.h"
#include "engine/talk/text/to_zenkaku.h"
#include "engine/talk/user_dict/part_of_speech.h"
#include "engine/talk/user_dict/pronunciation.h"
#include "engine/talk/user_dict/user_dict_error.h"

namespace quorlith {

Result<UserDictWord> new_user_dict_word(std::string_view surface, std::string pronunciation,
                                        std::uint64_t accent_type, UserDictWordType word_type,
                                        UserDictWordPriority priority) {
  // Has to come before counting: count_moras returns 0 for text that is not katakana, which would
  // surface as a misleading accent error.
  if (const char* reason = pronunciation_fault(pronunciation)) {
    return Error(
        errors::InvalidWord{invalid_word::InvalidPronunciation{reason, std::move(pronunciation)}});
  }
  std::uint64_t mora_count = count_moras(pronunciation);
  // Zero is accepted, and so is the mora count itself. キャット has three moras (キャ, ッ, ト), so 0 to 3
  // pass and 4 fails with bound 3.
  if (accent_type > mora_count) {
    return Error(errors::InvalidWord{invalid_word::InvalidAccentType{accent_type, mora_count}});
  }
  return UserDictWord{
      to_zenkaku(surface), std::move(pronunciation), accent_type, mora_count, word_type, priority};
}

// Fields are joined without quoting or escaping; user_dict_to_mecab_csv refuses surfaces with
// commas beforehand. ｔｅｓｔ read テスト, common noun, priority 5, accent 1 gives
// "ｔｅｓｔ,1345,1345,5746,名詞,一般,*,*,*,*,*,テスト,テスト,1/3,*".
std::string word_to_mecab_csv_line(const UserDictWord& word) {
  const PartOfSpeechDetail& row = find_part_of_speech_detail(word.word_type);
  // Reversed index: priority 8 of a common noun takes costs[2], 1473.
  const std::int32_t cost = row.costs.at(UserDictWordPriority::kMax - word.priority.value());
  const std::string id = std::to_string(row.context_id);
  std::string line;
  line.reserve(word.surface.size() + 2 * word.pronunciation.size() + 96);
  // The id fills both the left and the right context column.
  for (const std::string_view column :
       {std::string_view(word.surface), std::string_view(id), std::string_view(id)}) {
    line += column;
    line += ',';
  }
  line += std::to_string(cost);
  for (const char* column : {row.part_of_speech, row.part_of_speech_detail_1,
                             row.part_of_speech_detail_2, row.part_of_speech_detail_3}) {
    line += ',';
    line += column;
  }
  line += ",*,*,*,";
  line += word.pronunciation;
  line += ',';
  line += word.pronunciation;
  line += ',';
  line += std::to_string(word.accent_type);
  line += '/';
  line += std::to_string(word.mora_count);
  line += ",*";
  return line;
}

std::string debug_text(const UserDictWord& word) {
  return DebugStruct("UserDictWord")
      .field("surface", debug_quote(word.surface))
      .field("pronunciation", debug_quote(word.pronunciation))
      .field("accent_type", std::to_string(word.accent_type))
      .field("word_type", debug_text(word.word_type))
      .field("priority", debug_wrap("UserDictWordPriority", std::to_string(word.priority.value())))
      .field("mora_count", std::to_string(word.mora_count))
      .finish();
}

}  // namespace quorlith

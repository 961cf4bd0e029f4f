#pragma once

// The analyser's dictionary source of a user dictionary: one CSV line per word
// (word_to_mecab_csv_line), in order, joined by "\n" with none after the last.

#include <cstddef>
#include <string>

#include "base/result.h"
#include "engine/talk/user_dict/word_map.h"

namespace quorlith {

// The longest line, without its line end, that the dictionary compiler reads whole; it
// crashes on a longer one.
inline constexpr std::size_t kMaxMecabCsvLineBytes = 8191;

// Words with an empty surface are left out (the compiler cannot take them); a surface
// holding CR, LF or NUL would split or cut its line, one of blanks (space, TAB) alone
// would be an empty word, a comma would split it and a leading quote would quote it, and
// a line longer than the compiler takes would crash it: all fail with UseUserDict naming
// the word. The empty text when
// no line is left.
Result<std::string> user_dict_to_mecab_csv(const UserDictWordMap& words);

}  // namespace quorlith

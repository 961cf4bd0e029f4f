#pragma once

// Reloading the text analyzer with a user dictionary given as MeCab CSV text (the
// UserDict form is engine/talk/user_dict/use_user_dict.h).
//
// The words are compiled into a temporary MeCab user dictionary by the compiler program
// (dict_compiler.h) and the analyser is reloaded with the system dictionary plus that
// file. An empty dictionary reloads the system dictionary alone. A failed reload leaves
// the analyser without a dictionary until a reload succeeds. Thread-safe; compiles
// run without any lock, the reload under the analyzer's lock.

#include <string>
#include <string_view>

#include "base/result.h"
#include "open_jtalk/open_jtalk.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {

// Compiles `csv` (the empty text reloads the system dictionary alone, making no file)
// and reloads the analyser with it. Fails with UseUserDict. `compiler` names the
// compiler program (empty: dict_compiler_path()).
Result<void> use_user_dict(const OpenJtalk& analyzer, std::string_view csv,
                           std::string_view compiler = {});

// Reloads the analyser under its lock with the system dictionary and the compiled user
// dictionary at `userdic`, or none when it is null. Fails with UseUserDict over
// "辞書を読み込めませんでした。" over the DictLoadError.
Result<void> load_with_user_dict(const OpenJtalk& analyzer, const std::string* userdic);

}  // namespace quorlith

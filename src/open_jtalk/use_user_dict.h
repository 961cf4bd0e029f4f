#pragma once

// Making the text analyzer look words up in a user dictionary as well.
//
//   QL_TRY(use_user_dict(analyzer, user_dict));  // compile the words, reload with them
//
// The words are compiled into a temporary MeCab user dictionary by the compiler program
// (dict_compiler.h) and the analyser is reloaded with the system dictionary plus that
// file. An empty dictionary reloads the system dictionary alone. A failed reload leaves
// the analyser without a dictionary until a reload succeeds. Later edits of the
// UserDict change nothing until the next call. Thread-safe; compiles run without any
// lock, the reload under the analyzer's lock.

#include <string>
#include <string_view>

#include "asyncs/flavour.h"
#include "engine/talk/user_dict/user_dict.h"
#include "open_jtalk/open_jtalk.h"
#include "open_jtalk/open_jtalk_error.h"
#include "result.h"

namespace quorlith {

// Builds the CSV text under the dictionary's lock, then calls the overload below.
// `compiler` names the compiler program (empty: dict_compiler_path()).
Result<void> use_user_dict(const OpenJtalk& analyzer, const UserDict& user_dict,
                           std::string_view compiler = {});

// Compiles `csv` (the empty text reloads the system dictionary alone, making no file)
// and reloads the analyser with it. Fails with UseUserDict.
Result<void> use_user_dict(const OpenJtalk& analyzer, std::string_view csv,
                           std::string_view compiler = {});

// The same in an execution flavour: the CSV text is built under the dictionary's lock on
// the calling thread; compiling and reloading run on it for SingleTasked (the result
// itself) and as a job on the shared pool for BlockingThreadPool (a Task; the job holds
// its own handle to the analyzer and its own copy of the text).
template <class Flavour>
auto use_user_dict(const OpenJtalk& analyzer, const UserDict& user_dict,
                   std::string compiler = {}) {
  return Flavour::run(
      [analyzer, csv = user_dict.to_mecab_csv(), compiler = std::move(compiler)]() -> Result<void> {
        if (!csv) return csv.error();
        return use_user_dict(analyzer, *csv, compiler);
      });
}

// Reloads the analyser under its lock with the system dictionary and the compiled user
// dictionary at `userdic`, or none when it is null. Fails with UseUserDict over
// "辞書を読み込めませんでした。" over the DictLoadError.
Result<void> load_with_user_dict(const OpenJtalk& analyzer, const std::string* userdic);

}  // namespace quorlith

#pragma once

// Making the text analyzer look words up in a user dictionary as well.
//
//   QL_TRY(use_user_dict(analyzer, user_dict));  // compile the words, reload with them
//
// The reload itself is open_jtalk/reload_with_user_dict.h. Later edits of the UserDict
// change nothing until the next call.

#include <string>
#include <string_view>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "engine/talk/user_dict/user_dict.h"
#include "open_jtalk/open_jtalk.h"
#include "open_jtalk/reload_with_user_dict.h"

namespace quorlith {

// Builds the CSV text under the dictionary's lock, then compiles and reloads with it.
// `compiler` names the compiler program (empty: dict_compiler_path()).
Result<void> use_user_dict(const OpenJtalk& analyzer, const UserDict& user_dict,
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

}  // namespace quorlith

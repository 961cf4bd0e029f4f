#pragma once

// MeCab's dictionary compiler, run as the child program `ql_mecab_dict_index`: the
// compiler ends its process on bad input, so it never runs inside ours.

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorlith {

inline constexpr const char* kDictCompilerProgram = "ql_mecab_dict_index";
inline constexpr const char* kDictCompilerEnv = "QUORLITH_MECAB_DICT_INDEX";

// The compiler program to run: `explicit_path` when not empty, else the environment
// variable QUORLITH_MECAB_DICT_INDEX when set and not empty, else `ql_mecab_dict_index`
// in the directory of the binary that holds the core (the Python extension module, or a
// program linked with the core).
std::string dict_compiler_path(std::string_view explicit_path = {});

enum class CompileOutcome {
  Compiled,    // the compiler exited with 0
  Failed,      // it ran and failed (non-zero exit or a signal), or its input was unusable
  NotStarted,  // the program could not be started
};

struct CompileResult {
  CompileOutcome outcome;
  Cause cause;  // what went wrong, unless Compiled
};

// Compiles the CSV source at `csv_path` into the user dictionary at `output_path`
// against the system dictionary `dict_dir`, with the arguments
//   mecab-dict-index -d <dir> -u <output> -f utf-8 -t utf-8 <csv>
// where <dir> is the directory the analyser facade loads for `dict_dir` (which holds
// the dicrc the compiler needs). The child's standard output is discarded and its
// standard error is ours. Blocks until the child ends; thread-safe.
CompileResult compile_user_dict(const std::string& program, const std::string& dict_dir,
                                const std::string& csv_path, const std::string& output_path);

}  // namespace quorlith

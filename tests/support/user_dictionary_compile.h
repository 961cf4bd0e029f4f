#pragma once

#include <string>

namespace quorlith::testing {

// Compiles the user dictionary source `csv` into `compiled` with MeCab's own
// compiler, against the system dictionary in `system_dicdir` (a directory with
// the dicrc the compiler needs). The compiler's progress output is swallowed.
void compile_user_dictionary(const std::string& system_dicdir, const std::string& csv,
                             const std::string& compiled);

}  // namespace quorlith::testing

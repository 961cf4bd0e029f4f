/*
 * Turns the words into CSV text first, so a word that cannot be written fails before anything is
 * compiled.
 */
#include "engine/talk/user_dict/use_user_dict.h"

#include <string>

namespace quorlith {

Result<void> use_user_dict(const OpenJtalk& analyzer, const UserDict& user_dict,
                           std::string_view compiler) {
  QL_TRY_ASSIGN(const std::string csv, user_dict.to_mecab_csv());
  return use_user_dict(analyzer, csv, compiler);
}

}  // namespace quorlith

#pragma once

// The user dictionary file: one JSON object of words keyed by word UUID.
//
//   {"6ba7b810-9dad-11d1-80b4-00c04fd430c8":{"surface":"ｔｅｓｔ","priority":5,
//    "context_id":1345,"part_of_speech":"名詞",...,"accent_associative_rule":"*"}}

#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/talk/user_dict/word_map.h"

namespace quorlith {

// Compact JSON, words in order, each with its fifteen keys in file order. "{}" when empty.
std::string serialize_user_dict_words(const UserDictWordMap& words);

// Reads a user dictionary file's text into a new map. A word is an object or an array of
// the fifteen values; a UUID given twice keeps its first place and its last word. Fails
// with LoadUserDict whose cause is the JSON fault text ("... at line {} column {}").
Result<UserDictWordMap> deserialize_user_dict(std::string_view text);

}  // namespace quorlith

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlith {

// The kinds of user dictionary word. The order is the key of the part-of-speech
// table (part_of_speech.h).
enum class UserDictWordType : std::uint8_t {
  ProperNoun = 0,
  CommonNoun = 1,
  Verb = 2,
  Adjective = 3,
  Suffix = 4,
};
inline constexpr int kUserDictWordTypeCount = 5;

// The external names: "PROPER_NOUN", "COMMON_NOUN", "VERB", "ADJECTIVE", "SUFFIX".
const char* word_type_name(UserDictWordType type);
// Exact, case-sensitive match of an external name; nothing for any other text.
std::optional<UserDictWordType> parse_word_type(std::string_view name);
// The text refusing an unknown name: "unknown variant `{}`, expected one of `PROPER_NOUN`, ...".
std::string unknown_word_type_message(std::string_view name);
// "ProperNoun", "CommonNoun", ...
std::string debug_text(UserDictWordType type);

}  // namespace quorlith

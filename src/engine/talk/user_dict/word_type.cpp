/*
 * Translates word kinds to their external and debug names and back, using two tables indexed by
 * the enum's numeric value.
 */
#include "engine/talk/user_dict/word_type.h"

#include <array>
#include <string>

namespace quorlith {
namespace {

// Both tables must keep the enumerator order: "VERB" sits at 2, the value of Verb, and
// parse_word_type casts a found position straight back to the enum.
constexpr std::array<const char*, kUserDictWordTypeCount> kNames = {"PROPER_NOUN", "COMMON_NOUN",
                                                                    "VERB", "ADJECTIVE", "SUFFIX"};
constexpr std::array<const char*, kUserDictWordTypeCount> kDebugNames = {
    "ProperNoun", "CommonNoun", "Verb", "Adjective", "Suffix"};

}  // namespace

const char* word_type_name(UserDictWordType type) {
  return kNames[static_cast<std::size_t>(type)];
}

std::string debug_text(UserDictWordType type) {
  return kDebugNames[static_cast<std::size_t>(type)];
}

std::optional<UserDictWordType> parse_word_type(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return static_cast<UserDictWordType>(i);
  }
  return std::nullopt;
}

std::string unknown_word_type_message(std::string_view name) {
  std::string message = "unknown variant `";
  message += name;
  message += "`, expected one of ";
  // Listing kNames itself keeps the message in step with what parse_word_type accepts.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (i > 0) message += ", ";
    message += '`';
    message += kNames[i];
    message += '`';
  }
  return message;
}

}  // namespace quorlith

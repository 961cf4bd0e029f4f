#pragma once

// The errors of the user dictionary: loading, saving, a missing word, a word that does
// not validate.

#include <cstdint>
#include <string>
#include <variant>

#include "base/error.h"
#include "base/uuid.h"

namespace quorlith {

namespace invalid_word {
struct InvalidPronunciation {
  const char* reason;
  std::string pronunciation;
};
struct PriorityOutOfBounds {
  bool is_validation_of_whole_word = false;
  std::string actual;  // decimal text of an integer of any size
};
struct PriorityIsNotInteger {
  std::string actual;
  Cause source;  // the integer-parse failure (int_parse_error)
};
struct InvalidAccentType {
  std::uint64_t accent_type = 0;
  std::uint64_t bound = 0;  // inclusive
};
}  // namespace invalid_word
using InvalidWordErrorKind =
    std::variant<invalid_word::InvalidPronunciation, invalid_word::PriorityOutOfBounds,
                 invalid_word::PriorityIsNotInteger, invalid_word::InvalidAccentType>;

// The integer-parse failures: "cannot parse integer from empty string",
// "invalid digit found in string".
enum class IntParseErrorKind : std::uint8_t { Empty, InvalidDigit };
Cause int_parse_error(IntParseErrorKind kind);

namespace errors {

struct LoadUserDict {
  Cause source;

  ErrorKind kind() const { return ErrorKind::LoadUserDict; }
  std::string message() const;
  std::string debug() const;
};

struct SaveUserDict {
  Cause source;

  ErrorKind kind() const { return ErrorKind::SaveUserDict; }
  std::string message() const;
  std::string debug() const;
};

struct WordNotFound {
  Uuid word_id;

  ErrorKind kind() const { return ErrorKind::WordNotFound; }
  std::string message() const;
  std::string debug() const;
};

struct InvalidWord {
  InvalidWordErrorKind fault;

  ErrorKind kind() const { return ErrorKind::InvalidWord; }
  std::string message() const;
  std::string debug() const;
  const ErrorSource* cause() const;
};

}  // namespace errors

}  // namespace quorlith

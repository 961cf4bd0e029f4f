/*
 * Renders user dictionary errors in two forms: a message to show and a debug text that mirrors the
 * error's structure. Load and save failures name their cause only in the debug text. A word that
 * does not validate carries one of several faults in a variant, and both of its texts are chosen
 * by visiting that variant, so a new alternative does not compile until both visitors handle it.
 */
#include "engine/talk/user_dict/user_dict_error.h"

#include <memory>
#include <string>

#include "base/debug_text.h"
#include "base/overloaded.h"

namespace quorlith {
namespace {

// Prefix of the word checks.
constexpr const char* kInvalidWordPrefix = "ユーザー辞書の単語のバリデーションに失敗しました";

// Kept local to this file: callers get it only as a Cause from int_parse_error, which
// PriorityIsNotInteger then holds as its source.
class IntParseError final : public ErrorSource {
 public:
  explicit IntParseError(IntParseErrorKind kind) : kind_(kind) {}
  std::string message() const override {
    // Anything but Empty reads as an invalid digit, here and in debug(), so a further kind needs
    // its own branch in both.
    return kind_ == IntParseErrorKind::Empty ? "cannot parse integer from empty string"
                                             : "invalid digit found in string";
  }
  std::string debug() const override {
    return kind_ == IntParseErrorKind::Empty ? "ParseIntError { kind: Empty }"
                                             : "ParseIntError { kind: InvalidDigit }";
  }

 private:
  IntParseErrorKind kind_;
};

}  // namespace

Cause int_parse_error(IntParseErrorKind kind) {
  return std::make_shared<IntParseError>(kind);
}

namespace errors {

std::string LoadUserDict::message() const {
  return "ユーザー辞書を読み込めませんでした";
}
std::string LoadUserDict::debug() const {
  return "LoadUserDict(" + debug_text(source) + ")";
}

std::string SaveUserDict::message() const {
  return "ユーザー辞書を書き込めませんでした";
}
std::string SaveUserDict::debug() const {
  return "SaveUserDict(" + debug_text(source) + ")";
}

std::string WordNotFound::message() const {
  return "ユーザー辞書に単語が見つかりませんでした: " + word_id.to_string();
}
std::string WordNotFound::debug() const {
  return "WordNotFound(" + word_id.to_string() + ")";
}

std::string InvalidWord::message() const {
  // A std::string, because the branches join it to literals with +, which two character pointers
  // do not support.
  const std::string prefix = kInvalidWordPrefix;
  return std::visit(Overloaded{
                        [&](const invalid_word::InvalidPronunciation& e) {
                          return prefix + ": 無効な発音です(" + e.reason +
                                 "): " + debug_quote(e.pronunciation);
                        },
                        [&](const invalid_word::PriorityOutOfBounds& e) {
                          // The prefix appears only when a whole word was being checked. With the
                          // flag false and actual "11", the text is just the range sentence
                          // followed by 11.
                          return (e.is_validation_of_whole_word ? prefix + ": " : std::string()) +
                                 "優先度は0以上10以下である必要があります: " + e.actual;
                        },
                        [&](const invalid_word::PriorityIsNotInteger& e) {
                          // Leaves out why parsing failed; that text is reached through cause().
                          return "整数ではありません: " + debug_quote(e.actual);
                        },
                        [&](const invalid_word::InvalidAccentType& e) {
                          // The bound is inclusive: accent type 4 against bound 3 prints "..=3"
                          // and then 4.
                          return prefix + ": 誤ったアクセント型です(..=" + std::to_string(e.bound) +
                                 "の範囲から外れています): " + std::to_string(e.accent_type);
                        },
                    },
                    fault);
}

std::string InvalidWord::debug() const {
  const std::string inner = std::visit(
      Overloaded{
          [](const invalid_word::InvalidPronunciation& e) {
            return "InvalidPronunciation(" + debug_quote(e.pronunciation) + ", " +
                   debug_quote(e.reason) + ")";
          },
          [](const invalid_word::PriorityOutOfBounds& e) {
            // actual is already decimal text, so it goes in unquoted and reads as a number; the
            // non-integer case below quotes its text.
            return "PriorityOutOfBounds { is_validation_of_whole_word: " +
                   debug_bool(e.is_validation_of_whole_word) + ", actual: " + e.actual + " }";
          },
          [](const invalid_word::PriorityIsNotInteger& e) {
            return "PriorityIsNotInteger { actual: " + debug_quote(e.actual) +
                   ", source: " + debug_text(e.source) + " }";
          },
          [](const invalid_word::InvalidAccentType& e) {
            return "InvalidAccentType(" + std::to_string(e.accent_type) +
                   ", ..=" + std::to_string(e.bound) + ")";
          },
      },
      fault);
  return "InvalidWord(" + inner + ")";
}

// Only a priority that is not an integer has an underlying failure; the other faults give nullptr.
// The pointer is borrowed from the source held in fault, so it must not outlive this error.
const ErrorSource* InvalidWord::cause() const {
  const auto* not_integer = std::get_if<invalid_word::PriorityIsNotInteger>(&fault);
  return not_integer ? not_integer->source.get() : nullptr;
}

}  // namespace errors

}  // namespace quorlith

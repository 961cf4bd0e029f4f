/*
 * Turns front-end failures into a message for the reader and a debug text for logs. A lower-level
 * cause stays out of message() and is reached through source(). Debug texts differ: the function
 * error and UseUserDict nest their source, while DictLoadError leaves its cause out.
 */
#include "open_jtalk/open_jtalk_error.h"

#include <string>

#include "base/debug_text.h"

namespace quorlith {

// Code 2 alone reads as a range error; 1 and every other value read as an invalid argument.
std::string Text2MecabError::message() const {
  return code_ == 2 ? "text2mecab range error" : "text2mecab invalid argument";
}
std::string Text2MecabError::debug() const {
  return code_ == 2 ? "Range" : "InvalidArgument";
}

OpenjtalkFunctionError::OpenjtalkFunctionError(const char* function,
                                               std::optional<int> text2mecab_code)
    : function_(function) {
  // Without a code source_ stays null, so source() gives null and debug() prints "source: None".
  if (text2mecab_code) source_ = std::make_shared<const Text2MecabError>(*text2mecab_code);
}

std::string OpenjtalkFunctionError::message() const {
  return std::string("`") + function_ + "`の実行が失敗しました";
}

std::string OpenjtalkFunctionError::debug() const {
  return std::string("OpenjtalkFunctionError { function: ") + debug_quote(function_) +
         ", source: " + (source_ ? "Some(" + source_->debug() + ")" : std::string("None")) + " }";
}

DictLoadError DictLoadError::unsuccessful(const char* function, Cause because) {
  return {function, std::nullopt, std::move(because)};
}
// function_ is null in this form, so message() and debug() must test filename_ before they build a
// string from function_.
DictLoadError DictLoadError::nul(std::string filename) {
  return {nullptr, std::move(filename), nullptr};
}

std::string DictLoadError::message() const {
  if (filename_) return "file name contained a NUL byte: " + debug_quote(*filename_);
  return std::string("`") + function_ + "` failed";
}

std::string DictLoadError::debug() const {
  if (filename_) return "Nul { filename: " + debug_quote(*filename_) + " }";
  return std::string("Unsuccessful { function: ") + debug_quote(function_) + " }";
}

namespace errors {

std::string NotLoadedOpenjtalkDict::message() const {
  return "OpenJTalkの辞書が読み込まれていません";
}
std::string NotLoadedOpenjtalkDict::debug() const {
  return "NotLoadedOpenjtalkDict";
}

std::string UseUserDict::message() const {
  return "OpenJTalkのユーザー辞書の設定に失敗しました";
}
std::string UseUserDict::debug() const {
  return "UseUserDict(" + debug_text(source) + ")";
}

}  // namespace errors

}  // namespace quorlith

/*
 * Words the analysis and kana errors twice: message() gives a sentence to show, debug() a
 * structural form for logs. For a FullContextLabelError each form first picks a context by kind
 * and then sets it in a fixed frame. The cause appears in debug() alone, so whoever shows a
 * message has to follow source() to learn more.
 */
#include "engine/talk/talk_error.h"

#include <string>

#include "base/debug_text.h"

namespace quorlith {

std::string FullContextLabelError::message() const {
  std::string context;
  switch (kind_) {
    case Kind::OpenJtalk:
      context = "Open JTalkで解釈することができませんでした";
      break;
    case Kind::LabelParse:
      context = "ラベルパーサーで解釈することができませんでした";
      break;
    case Kind::InvalidConsonant:
      // The one kind that uses phoneme_; a phoneme passed with another kind shows in neither form.
      context = "QUORLITHの`consonant`として不正、もしくは未知の音素が発生しました: " + phoneme_;
      break;
    case Kind::TooLongMora:
      context = "too long mora";
      break;
  }
  return "入力テキストからのフルコンテキストラベル抽出に失敗しました: " + context;
}

std::string FullContextLabelError::debug() const {
  std::string context;
  switch (kind_) {
    case Kind::OpenJtalk:
      context = "OpenJtalk";
      break;
    case Kind::LabelParse:
      context = "LabelParse";
      break;
    case Kind::InvalidConsonant:
      context = "InvalidConsonant(" + debug_quote(phoneme_) + ")";
      break;
    case Kind::TooLongMora:
      context = "TooLongMora";
      break;
  }
  // The source may be null, as the constructor defaults it, so it is printed as an option.
  return "FullContextLabelError { context: " + context +
         ", source: " + debug_option_ptr(source_.get()) + " }";
}

std::string KanaParseError::debug() const {
  return "KanaParseError(" + debug_quote(text_) + ")";
}

namespace errors {

std::string AnalyzeText::message() const {
  return "入力テキストの解析に失敗しました";
}
std::string AnalyzeText::debug() const {
  return "AnalyzeText { text: " + debug_quote(text) + ", source: " + debug_text(source) + " }";
}

// Unlike AnalyzeText, this message includes the text of the inner error.
std::string ParseKana::message() const {
  return "入力テキストをAquesTalk風記法としてパースすることに失敗しました: " + error.text();
}
std::string ParseKana::debug() const {
  return "ParseKana(" + error.debug() + ")";
}

}  // namespace errors

}  // namespace quorlith

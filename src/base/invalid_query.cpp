/*
 * Words the messages and debug texts of a rejected query and links them into a cause chain.
 * InvalidQueryError tells what was wrong and may show the value, while InvalidQueryErrorSource
 * holds the reason as one case of a variant, from which std::visit picks the text. A case that
 * borrows its message from a nested error must not also return that error from source(), or the
 * chain would say the same thing twice.
 */
#include "base/invalid_query.h"

#include <string>

#include "base/debug_text.h"
#include "base/overloaded.h"

namespace quorlith {
InvalidQueryError::InvalidQueryError(const char* what, std::optional<std::string> value,
                                     std::optional<InvalidQueryErrorSource::Repr> source)
    : what_(what), value_(std::move(value)) {
  // Without a reason source_ stays null, which debug() shows as None.
  if (source) source_ = std::make_shared<const InvalidQueryErrorSource>(std::move(*source));
}

// The value is appended as it stands: "5" adds ": 5" to the end.
std::string InvalidQueryError::message() const {
  std::string out = std::string("不正な") + what_ + "です";
  if (value_) out += ": " + *value_;
  return out;
}

// `what` is quoted here but the value is not, so the caller passes a value that already reads as
// debug text: 5 shows as Some(5).
std::string InvalidQueryError::debug() const {
  return std::string("InvalidQueryError { what: ") + debug_quote(what_) +
         ", value: " + (value_ ? "Some(" + *value_ + ")" : std::string("None")) +
         ", source: " + (source_ ? "Some(" + source_->debug() + ")" : std::string("None")) + " }";
}

// There is one lambda per case and no catch-all, so a new case in the variant does not compile
// until it has a text here and in debug().
std::string InvalidQueryErrorSource::message() const {
  return std::visit(
      Overloaded{
          [](const invalid_query::PartiallyPresent&) -> std::string {
            return "この二つの有無は一致していなければなりません";
          },
          [](const invalid_query::IsNotConsonant&) -> std::string { return "子音ではありません"; },
          [](const invalid_query::IsConsonant&) -> std::string { return "子音です"; },
          [](const invalid_query::MustContainSil&) -> std::string {
            return "\"sil\"を含む文字列である必要があります";
          },
          [](const invalid_query::TooLargeAccent&) -> std::string {
            return "アクセント位置はモーラ数を超過してはいけません";
          },
          [](const invalid_query::IsNotMultipleOfBaseSamplingRate&) -> std::string {
            return "0より大きい24000の倍数でなければなりません";
          },
          [](const invalid_query::UnnecessaryKeyForPau&) -> std::string {
            return "lyricが空文字列の場合、keyはnullである必要があります。";
          },
          [](const invalid_query::MissingKeyForNonPau&) -> std::string {
            return "keyがnullの場合、lyricは空文字列である必要があります。";
          },
          [](const invalid_query::OutOfRangeKeyValue&) -> std::string {
            return "0以上127以下である必要があります";
          },
          [](const invalid_query::NotInteger& e) -> std::string {
            // The conversion's message stands in for this case's own, and source() returns null
            // for it, so the message appears once in the chain.
            return e.conversion ? e.conversion->message() : std::string();
          },
          [](const invalid_query::InitialNoteMustBePau&) -> std::string {
            return "notesはpau (lyric=\"\")から始まる必要があります";
          },
          [](const invalid_query::InvalidAsSuperset& e) -> std::string {
            // The wrapper adds no words of its own; a null inner error gives an empty message.
            return e.inner ? e.inner->message() : std::string();
          },
          [](const invalid_query::InvalidFields& e) -> std::string {
            // Names only the fields. The reason follows as the next link, through source().
            return e.fields + "が不正です";
          },
      },
      repr_);
}

// Shows the nesting that message() hides: an inner text X appears as InvalidAsSuperset(X).
std::string InvalidQueryErrorSource::debug() const {
  return std::visit(
      Overloaded{
          [](const invalid_query::PartiallyPresent&) -> std::string { return "PartiallyPresent"; },
          [](const invalid_query::IsNotConsonant&) -> std::string { return "IsNotConsonant"; },
          [](const invalid_query::IsConsonant&) -> std::string { return "IsConsonant"; },
          [](const invalid_query::MustContainSil&) -> std::string { return "MustContainSil"; },
          [](const invalid_query::TooLargeAccent&) -> std::string { return "TooLargeAccent"; },
          [](const invalid_query::IsNotMultipleOfBaseSamplingRate&) -> std::string {
            return "IsNotMultipleOfBaseSamplingRate";
          },
          [](const invalid_query::UnnecessaryKeyForPau&) -> std::string {
            return "UnnecessaryKeyForPau";
          },
          [](const invalid_query::MissingKeyForNonPau&) -> std::string {
            return "MissingKeyForNonPau";
          },
          [](const invalid_query::OutOfRangeKeyValue&) -> std::string {
            return "OutOfRangeKeyValue";
          },
          [](const invalid_query::NotInteger& e) -> std::string {
            return "NotInteger(" + debug_text(e.conversion) + ")";
          },
          [](const invalid_query::InitialNoteMustBePau&) -> std::string {
            return "InitialNoteMustBePau";
          },
          [](const invalid_query::InvalidAsSuperset& e) -> std::string {
            return "InvalidAsSuperset(" + (e.inner ? e.inner->debug() : std::string("_")) + ")";
          },
          [](const invalid_query::InvalidFields& e) -> std::string {
            // A null source shows as `_` rather than None, as for a cause that is expected to be
            // present.
            return "InvalidFields { fields: " + debug_quote(e.fields) +
                   ", source: " + (e.source ? e.source->debug() : std::string("_")) + " }";
          },
      },
      repr_);
}

// Gives a borrowed pointer to the next link, owned by this object's variant or by what it holds.
const ErrorSource* InvalidQueryErrorSource::source() const {
  if (const auto* fields = std::get_if<invalid_query::InvalidFields>(&repr_)) {
    return fields->source.get();
  }
  if (const auto* superset = std::get_if<invalid_query::InvalidAsSuperset>(&repr_)) {
    // Skips the inner error itself, whose message this link already shows. With inner message M
    // and cause C, the chain reads M, then C; returning the inner error would read M, M, C.
    return superset->inner ? superset->inner->source() : nullptr;
  }
  return nullptr;
}

}  // namespace quorlith

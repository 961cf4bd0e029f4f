/*
 * Builds validation failures as a chain that alternates between two types. An InvalidQueryError
 * holds the headline and the rejected value, and its optional source record holds exactly one
 * reason from a closed set. A reason may in turn point to another InvalidQueryError, so failures
 * nest to the depth of the query. At the top, errors::InvalidQuery wraps the outermost error, and
 * invalid_query_error turns that into the general Error.
 */
#pragma once

// The error of a query, score or value that does not validate: "不正な{what}です",
// with the rejected value and a chain of reasons.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/error.h"

namespace quorlith {

// Declared ahead of the reasons because the two types refer to each other: a reason points to an
// error whose own record holds reasons. A shared_ptr may name the still incomplete class.
class InvalidQueryError;
using InvalidQueryErrorPtr = std::shared_ptr<const InvalidQueryError>;

namespace invalid_query {
struct PartiallyPresent {};
struct IsNotConsonant {};
struct IsConsonant {};
struct MustContainSil {};
struct TooLargeAccent {};
struct IsNotMultipleOfBaseSamplingRate {};
struct UnnecessaryKeyForPau {};
struct MissingKeyForNonPau {};
struct OutOfRangeKeyValue {};
struct NotInteger {
  Cause conversion;  // a JSON conversion error
};
struct InitialNoteMustBePau {};
struct InvalidAsSuperset {
  InvalidQueryErrorPtr inner;
};
struct InvalidFields {
  std::string fields;
  InvalidQueryErrorPtr source;
};
}  // namespace invalid_query

class InvalidQueryErrorSource final : public ErrorSource {
 public:
  using Repr =
      std::variant<invalid_query::PartiallyPresent, invalid_query::IsNotConsonant,
                   invalid_query::IsConsonant, invalid_query::MustContainSil,
                   invalid_query::TooLargeAccent, invalid_query::IsNotMultipleOfBaseSamplingRate,
                   invalid_query::UnnecessaryKeyForPau, invalid_query::MissingKeyForNonPau,
                   invalid_query::OutOfRangeKeyValue, invalid_query::NotInteger,
                   invalid_query::InitialNoteMustBePau, invalid_query::InvalidAsSuperset,
                   invalid_query::InvalidFields>;
  explicit InvalidQueryErrorSource(Repr repr) : repr_(std::move(repr)) {}
  const Repr& repr() const { return repr_; }

  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override;

 private:
  Repr repr_;
};

// "不正な{what}です" with ": {value}" when a value is present.
class InvalidQueryError final : public ErrorSource {
 public:
  InvalidQueryError(const char* what, std::optional<std::string> value,
                    std::optional<InvalidQueryErrorSource::Repr> source);

  const char* what() const { return what_; }
  // The rejected value's debug text (numbers in decimal, texts in quotes).
  const std::optional<std::string>& value() const { return value_; }
  // The same object as source(), but with its concrete type, so that a caller can inspect repr()
  // without a cast.
  const InvalidQueryErrorSource* source_record() const { return source_.get(); }

  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override { return source_.get(); }

 private:
  // Not owned and not copied: the text must outlive every copy of the error, as a string literal
  // does.
  const char* what_;
  std::optional<std::string> value_;
  // Copies of the error share this one immutable record. When it is null, source() returns null
  // and the chain ends here.
  std::shared_ptr<const InvalidQueryErrorSource> source_;
};

namespace errors {

struct InvalidQuery {
  InvalidQueryError error;

  ErrorKind kind() const { return ErrorKind::InvalidQuery; }
  std::string message() const { return error.message(); }
  std::string debug() const { return "InvalidQuery(" + error.debug() + ")"; }
  // Starts below the error itself, because message() already gives its headline. The pointer is
  // borrowed from the error's record.
  const ErrorSource* cause() const { return error.source(); }
};

}  // namespace errors

inline Error invalid_query_error(InvalidQueryError error) {
  return errors::InvalidQuery{std::move(error)};
}

}  // namespace quorlith

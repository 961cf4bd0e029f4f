/*
 * Defines errors in two layers. The ErrorSource classes describe a failure and can serve as the
 * cause of another error, while the structs in errors pair such a failure with an ErrorKind.
 * AnalyzeText refers to its failure through a Cause, and ParseKana holds its KanaParseError by
 * value.
 */
#pragma once

// The errors of text analysis and of the kana notation.

#include <cstdint>
#include <string>

#include "base/error.h"

namespace quorlith {

class FullContextLabelError final : public ErrorSource {
 public:
  enum class Kind : std::uint8_t { OpenJtalk, LabelParse, InvalidConsonant, TooLongMora };
  FullContextLabelError(Kind kind, std::string phoneme = {}, Cause source = nullptr)
      : kind_(kind), phoneme_(std::move(phoneme)), source_(std::move(source)) {}
  Kind kind() const { return kind_; }
  std::string message() const override;
  std::string debug() const override;
  // Borrowed from source_, so the pointer is good only while this error lives; null when no cause
  // was given.
  const ErrorSource* source() const override { return source_.get(); }

 private:
  Kind kind_;
  std::string phoneme_;  // InvalidConsonant
  Cause source_;
};

class KanaParseError final : public ErrorSource {
 public:
  explicit KanaParseError(std::string text) : text_(std::move(text)) {}
  // Refers into this error; copy the text to keep it longer.
  const std::string& text() const { return text_; }
  std::string message() const override { return text_; }
  std::string debug() const override;

 private:
  std::string text_;
};

namespace errors {

struct AnalyzeText {
  std::string text;
  Cause source;

  ErrorKind kind() const { return ErrorKind::AnalyzeText; }
  std::string message() const;
  std::string debug() const;
};

struct ParseKana {
  KanaParseError error;

  ErrorKind kind() const { return ErrorKind::ParseKana; }
  std::string message() const;
  std::string debug() const;
};

}  // namespace errors

}  // namespace quorlith

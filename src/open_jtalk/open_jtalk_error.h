#pragma once

// The errors of the front end's binding: a dictionary that is not loaded or cannot be
// loaded, a front-end function that failed, a user dictionary that cannot be set.

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace quorlith {

// The non-zero result of text2mecab: 1 invalid argument, 2 range.
class Text2MecabError final : public ErrorSource {
 public:
  explicit Text2MecabError(int code) : code_(code) {}
  int code() const { return code_; }
  std::string message() const override;
  std::string debug() const override;

 private:
  int code_;
};

class OpenjtalkFunctionError final : public ErrorSource {
 public:
  explicit OpenjtalkFunctionError(const char* function, std::optional<int> text2mecab_code = {});
  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override { return source_.get(); }

 private:
  const char* function_;
  std::shared_ptr<const Text2MecabError> source_;
};

class DictLoadError final : public ErrorSource {
 public:
  // `because`, when given, is what made the load fail (a compiler that ended abnormally).
  static DictLoadError unsuccessful(const char* function, Cause because = nullptr);
  static DictLoadError nul(std::string filename);
  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override { return because_.get(); }

 private:
  DictLoadError(const char* function, std::optional<std::string> filename, Cause because)
      : function_(function), filename_(std::move(filename)), because_(std::move(because)) {}
  const char* function_;
  std::optional<std::string> filename_;  // Nul
  Cause because_;
};

namespace errors {

struct NotLoadedOpenjtalkDict {
  ErrorKind kind() const { return ErrorKind::NotLoadedOpenjtalkDict; }
  std::string message() const;
  std::string debug() const;
};

struct UseUserDict {
  Cause source;

  ErrorKind kind() const { return ErrorKind::UseUserDict; }
  std::string message() const;
  std::string debug() const;
};

}  // namespace errors

}  // namespace quorlith

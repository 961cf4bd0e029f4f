#pragma once

// The core's error value. Every fallible operation returns Result<T> (result.h),
// whose failure is an Error: a public kind, a Japanese message, and a chain of
// causes that the Python layer turns into chained exceptions.
//
// Broken internal invariants are not Errors: they throw InternalError, which the
// Python layer still turns into an exception. Running out of memory throws
// std::bad_alloc, which the Python layer turns into MemoryError. Nothing here
// ends the process.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/infer/device.h"
#include "ids.h"
#include "style_type.h"

namespace quorlith {

// One link of a cause chain: its own message, its debug text and its own cause.
class ErrorSource {
 public:
  virtual ~ErrorSource() = default;
  virtual std::string message() const = 0;
  virtual std::string debug() const = 0;
  virtual const ErrorSource* source() const { return nullptr; }
};

// Causes are immutable and shared, so errors copy cheaply.
using Cause = std::shared_ptr<const ErrorSource>;

// A plain cause: a message and an optional cause of its own. Its debug text is
// `debug` when given, else the message in quotes.
Cause make_cause(std::string message, Cause source = nullptr, std::string debug = {});

// A broken internal invariant ("this should be non-empty", ...).
class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
[[noreturn]] void internal_error(const char* message);

enum class ErrorKind : std::uint8_t {
  NotLoadedOpenjtalkDict = 0,
  GpuSupport = 1,
  InitInferenceRuntime = 2,
  OpenZipFile = 3,
  ReadZipEntry = 4,
  InvalidModelFormat = 5,
  ModelAlreadyLoaded = 6,
  StyleAlreadyLoaded = 7,
  InvalidModelData = 8,
  GetSupportedDevices = 9,
  StyleNotFound = 10,
  ModelNotFound = 11,
  RunModel = 12,
  AnalyzeText = 13,
  ParseKana = 14,
  LoadUserDict = 15,
  SaveUserDict = 16,
  WordNotFound = 17,
  UseUserDict = 18,
  InvalidWord = 19,
  InvalidQuery = 20,
  IncompatibleQueries = 21,
};
inline constexpr int kErrorKindCount = 22;

// ---- nested records -------------------------------------------------------

struct DeviceAvailability {
  enum class Kind : std::uint8_t {
    Ok,
    Err,
    NotSupportedByThisLib,
    NotSupportedByCurrentLoadedInferenceRuntime
  };
  Kind kind = Kind::Ok;
  Cause err;                           // Err: the failure met when the device was tried
  const char* runtime_name = nullptr;  // NotSupportedByCurrentLoadedInferenceRuntime
};
// Iterated in key order: CUDA before DirectML.
using DeviceAvailabilities = std::map<GpuSpec, DeviceAvailability>;
// "* CUDA (device_id=0): OK\n" ... one line per entry.
std::string device_availabilities_text(const DeviceAvailabilities& report);
std::string device_availabilities_debug(const DeviceAvailabilities& report);

namespace load_model {
struct OpenZipFile {};
struct ReadZipEntry {
  std::string filename;
};
struct InvalidModelFormat {};
struct ModelAlreadyLoaded {
  VoiceModelId id;
};
struct StyleAlreadyLoaded {
  StyleId id;
};
struct InvalidModelData {};
}  // namespace load_model

// The variant index is the context index (0..5).
using LoadModelErrorKind =
    std::variant<load_model::OpenZipFile, load_model::ReadZipEntry, load_model::InvalidModelFormat,
                 load_model::ModelAlreadyLoaded, load_model::StyleAlreadyLoaded,
                 load_model::InvalidModelData>;

struct LoadModelError {
  std::string path;  // the voice model file's path
  LoadModelErrorKind context;
  Cause source;  // optional
};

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
  const InvalidQueryErrorSource* source_record() const { return source_.get(); }

  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override { return source_.get(); }

 private:
  const char* what_;
  std::optional<std::string> value_;
  std::shared_ptr<const InvalidQueryErrorSource> source_;
};

// ---- cause records of the text analysis ----------------------------------

class FullContextLabelError final : public ErrorSource {
 public:
  enum class Kind : std::uint8_t { OpenJtalk, LabelParse, InvalidConsonant, TooLongMora };
  FullContextLabelError(Kind kind, std::string phoneme = {}, Cause source = nullptr)
      : kind_(kind), phoneme_(std::move(phoneme)), source_(std::move(source)) {}
  Kind kind() const { return kind_; }
  std::string message() const override;
  std::string debug() const override;
  const ErrorSource* source() const override { return source_.get(); }

 private:
  Kind kind_;
  std::string phoneme_;  // InvalidConsonant
  Cause source_;
};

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
  static DictLoadError unsuccessful(const char* function);
  static DictLoadError nul(std::string filename);
  std::string message() const override;
  std::string debug() const override;

 private:
  DictLoadError(const char* function, std::optional<std::string> filename)
      : function_(function), filename_(std::move(filename)) {}
  const char* function_;
  std::optional<std::string> filename_;  // Nul
};

class KanaParseError final : public ErrorSource {
 public:
  explicit KanaParseError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  std::string message() const override { return text_; }
  std::string debug() const override;

 private:
  std::string text_;
};

// ---- the error ----------------------------------------------------------

namespace errors {
struct NotLoadedOpenjtalkDict {};
struct GpuSupport {
  DeviceAvailabilities report;
};
struct InitInferenceRuntime {
  const char* runtime_display_name;
  Cause source;
};
struct LoadModel {
  LoadModelError error;
};
struct GetSupportedDevices {
  Cause source;
};
struct StyleNotFound {
  StyleId style_id;
  std::vector<StyleType> style_types;  // a fixed, ordered set
};
struct ModelNotFound {
  VoiceModelId model_id;
};
struct RunModel {
  const char* note = nullptr;  // optional
  Cause source;
};
struct AnalyzeText {
  std::string text;
  Cause source;
};
struct ParseKana {
  KanaParseError error;
};
struct LoadUserDict {
  Cause source;
};
struct SaveUserDict {
  Cause source;
};
struct WordNotFound {
  Uuid word_id;
};
struct UseUserDict {
  Cause source;
};
struct InvalidWord {
  InvalidWordErrorKind kind;
};
struct InvalidQuery {
  InvalidQueryError error;
};
struct IncompatibleQueries {};
}  // namespace errors

class Error final : public ErrorSource {
 public:
  using Repr =
      std::variant<errors::NotLoadedOpenjtalkDict, errors::GpuSupport, errors::InitInferenceRuntime,
                   errors::LoadModel, errors::GetSupportedDevices, errors::StyleNotFound,
                   errors::ModelNotFound, errors::RunModel, errors::AnalyzeText, errors::ParseKana,
                   errors::LoadUserDict, errors::SaveUserDict, errors::WordNotFound,
                   errors::UseUserDict, errors::InvalidWord, errors::InvalidQuery,
                   errors::IncompatibleQueries>;

  template <class T>
  requires std::is_constructible_v<Repr, T&&> Error(T&& repr)
      : repr_(std::make_shared<const Repr>(std::forward<T>(repr))) {}  // NOLINT

  const Repr& repr() const { return *repr_; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(repr_.get());
  }

  ErrorKind kind() const;
  std::string message() const override;
  std::string debug() const override;  // "Error(<variant>)"
  const ErrorSource* source() const override;

  // Shorthands for the common wrappers.
  static Error invalid_query(InvalidQueryError error) {
    return errors::InvalidQuery{std::move(error)};
  }
  static Error load_model(std::string path, LoadModelErrorKind context, Cause source = nullptr) {
    return errors::LoadModel{{std::move(path), std::move(context), std::move(source)}};
  }

 private:
  std::shared_ptr<const Repr> repr_;
};

// Walks the cause chain: the messages of every link after the error itself.
std::vector<std::string> cause_messages(const ErrorSource& error);

}  // namespace quorlith

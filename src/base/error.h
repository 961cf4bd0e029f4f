#pragma once

// The core's error value. Every fallible operation returns Result<T> (result.h),
// whose failure is an Error: a public kind, a Japanese message, and a chain of
// causes that the Python layer turns into chained exceptions.
//
// Broken internal invariants are not Errors: they throw InternalError, which the
// Python layer still turns into an exception. Running out of memory throws
// std::bad_alloc, which the Python layer turns into MemoryError. Nothing here
// ends the process.
//
// Only the root of the model lives here. Each subsystem declares its own error
// payloads (structs in namespace `errors`, see ErrorPayload below) and cause records
// (ErrorSource subclasses) in its own folder: core/infer/infer_error.h,
// core/voice_model_error.h, open_jtalk/open_jtalk_error.h, engine/talk/talk_error.h,
// engine/talk/user_dict/user_dict_error.h, engine/song/song_error.h, invalid_query.h.
// A new subsystem puts its own in a `<subsystem>_error.{h,cpp}` beside its code, and a
// new public kind gets its number in ErrorKind.

#include <concepts>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// ---- the error ----------------------------------------------------------

// The kind-specific part of an Error: a plain record declared by the subsystem that
// fails with it, in namespace `errors`, with
//   ErrorKind kind() const;
//   std::string message() const;
//   std::string debug() const;        // the part inside "Error(...)"
// and its first cause from `const ErrorSource* cause() const` where declared, else from
// a `Cause source` field where there is one.
template <class P>
concept ErrorPayload = requires(const P& p) {
  { p.kind() } -> std::same_as<ErrorKind>;
  { p.message() } -> std::convertible_to<std::string>;
  { p.debug() } -> std::convertible_to<std::string>;
};

class Error final : public ErrorSource {
 public:
  template <class P>
  requires ErrorPayload<std::remove_cvref_t<P>> Error(P&& payload)  // NOLINT
      : payload_(
            std::make_shared<const PayloadOf<std::remove_cvref_t<P>>>(std::forward<P>(payload))) {}

  // The payload when it is a P, else null.
  template <class P>
  const P* as() const {
    const auto* held = dynamic_cast<const PayloadOf<P>*>(payload_.get());
    return held != nullptr ? &held->value : nullptr;
  }

  ErrorKind kind() const { return payload_->kind(); }
  std::string message() const override { return payload_->message(); }
  std::string debug() const override;  // "Error(<payload>)"
  const ErrorSource* source() const override { return payload_->source(); }

 private:
  class Payload {
   public:
    virtual ~Payload() = default;
    virtual ErrorKind kind() const = 0;
    virtual std::string message() const = 0;
    virtual std::string debug() const = 0;
    virtual const ErrorSource* source() const = 0;
  };
  template <class P>
  class PayloadOf final : public Payload {
   public:
    template <class U>
    explicit PayloadOf(U&& payload) : value(std::forward<U>(payload)) {}
    ErrorKind kind() const override { return value.kind(); }
    std::string message() const override { return value.message(); }
    std::string debug() const override { return value.debug(); }
    const ErrorSource* source() const override {
      if constexpr (requires { value.cause(); }) {
        return value.cause();
      } else if constexpr (requires {
                             { value.source.get() } -> std::convertible_to<const ErrorSource*>;
                           }) {
        return value.source.get();
      } else {
        return nullptr;
      }
    }
    P value;
  };

  std::shared_ptr<const Payload> payload_;
};

// The debug text of a cause that is always present ("_" when it is not). For one that
// may be absent: debug_option_ptr(cause.get()), "Some(<debug>)" or "None".
std::string debug_text(const Cause& cause);
inline std::string debug_text(const ErrorSource& source) {
  return source.debug();
}

// Walks the cause chain: the messages of every link after the error itself.
std::vector<std::string> cause_messages(const ErrorSource& error);

}  // namespace quorlith

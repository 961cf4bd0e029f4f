#pragma once

// Python exceptions of the binding: the 22 classes of the core's error kinds, the
// mapping of a core Error onto them, the panic exception for broken invariants,
// and the re-prefixing of argument errors.
//
// Every function that raises returns `Raised`, the failure value of whichever
// convention the caller follows: `false` for a converter (bool and out-parameter, as
// the interpreter's own converters), null for an entry point. All need the GIL.
//
//   Result<AudioQuery> query = ...;
//   if (!query) return raise_error(query.error());          // in a PyObject* entry
//
//   if (!PyBytes_Check(obj)) return raise_cast_error(obj, "bytes");  // in a converter
//   PyObject* value = read_something(arg);
//   if (!value) return prefix_argument_error("audio_query");

#include <Python.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace quorlith::python {

// What a raising helper returns once the Python exception is set: converts to `false`
// and to a null pointer of any type, and to nothing else (an `int` slot, whose failure
// value is -1, does not compile).
struct Raised {
  template <class T>
  requires std::same_as<T, bool>
  constexpr operator T() const noexcept { return false; }
  template <class T>
  constexpr operator T*() const noexcept {
    return nullptr;
  }
};

// The exception classes in the order the module adds them (which differs from the
// kind order: the two "already loaded" kinds come before the two model kinds).
inline constexpr std::array<ErrorKind, kErrorKindCount> kExceptionRegistrationOrder = {
    ErrorKind::NotLoadedOpenjtalkDict,
    ErrorKind::GpuSupport,
    ErrorKind::InitInferenceRuntime,
    ErrorKind::OpenZipFile,
    ErrorKind::ReadZipEntry,
    ErrorKind::ModelAlreadyLoaded,
    ErrorKind::StyleAlreadyLoaded,
    ErrorKind::InvalidModelFormat,
    ErrorKind::InvalidModelData,
    ErrorKind::GetSupportedDevices,
    ErrorKind::StyleNotFound,
    ErrorKind::ModelNotFound,
    ErrorKind::RunModel,
    ErrorKind::AnalyzeText,
    ErrorKind::ParseKana,
    ErrorKind::LoadUserDict,
    ErrorKind::SaveUserDict,
    ErrorKind::WordNotFound,
    ErrorKind::UseUserDict,
    ErrorKind::InvalidWord,
    ErrorKind::InvalidQuery,
    ErrorKind::IncompatibleQueries,
};

// "InvalidQueryError" etc.
const char* exception_class_name(ErrorKind kind);

// The class of `kind` ("quorlith_core.<Name>"), made on first use and kept for the
// life of the process. Borrowed; throws InternalError if the class cannot be made.
PyObject* exception_class(ErrorKind kind);

// Raises `error` as the class of its kind with its display text as the message;
// each cause becomes a plain Exception linked as `__cause__`, outermost first.
Raised raise_error(const Error& error);

// The value of `result`, or nothing with the error raised.
template <class T>
std::optional<T> into_py_result(Result<T>&& result) {
  if (!result) {
    raise_error(result.error());
    return std::nullopt;
  }
  return std::move(result).value();
}
inline bool into_py_result(Result<void>&& result) {
  if (!result) raise_error(result.error());
  return result.ok();
}

// Raises `exception_class` with `message`, the pending exception (which must be
// set) becoming its `__cause__`. E.g. InvalidQueryError "不正なモーラです" over the
// reader's RuntimeError.
Raised raise_with_pending_cause(PyObject* exception_class, std::string_view message);

// InvalidQueryError "不正な{term}です" over the pending exception.
Raised raise_invalid_query(std::string_view term);

// The panic exception (derived from BaseException): what a broken internal
// invariant becomes. Borrowed, made on first use.
PyObject* panic_exception_class();
Raised raise_panic(std::string_view message);

// Plain raising helpers with UTF-8 messages.
Raised raise_value_error(std::string_view message);
Raised raise_type_error(std::string_view message);
Raised raise_runtime_error(std::string_view message);
Raised raise_overflow_error(std::string_view message);

// TypeError "'{qualified name of the object's type}' object cannot be cast as
// '{expected}'".
Raised raise_cast_error(PyObject* object, const char* expected);
// A record reader's own failure ("missing field `x`", "Number is NaN"): RuntimeError.
Raised raise_read_error(std::string_view message);
// OverflowError "out of range integral type conversion attempted".
Raised raise_out_of_range_integral();

// The argument rule: a pending exception of exactly TypeError becomes a new
// TypeError "argument '<name>': <message>" that keeps the old one's `__cause__`;
// any other pending exception is left as it is. Call with an exception set.
Raised prefix_argument_error(const char* name);

// Turns the C++ exception being handled into a Python exception: InternalError and
// any other exception into the panic exception, std::bad_alloc into MemoryError.
// Use only inside a catch block (see boundary.h).
void raise_current_cpp_exception() noexcept;

}  // namespace quorlith::python

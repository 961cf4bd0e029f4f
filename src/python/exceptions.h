#pragma once

// Python exceptions of the binding: the 22 classes of the core's error kinds, the
// mapping of a core Error onto them, the panic exception for broken invariants,
// and the re-prefixing of argument errors.
//
// Every function that raises returns nullptr (or false), so that a caller can
// write `return raise_error(result.error());`. All need the GIL.
//
//   Result<AudioQuery> query = ...;
//   if (!query) return raise_error(query.error());
//
//   PyObject* value = read_something(arg);
//   if (!value) { prefix_argument_error("audio_query"); return nullptr; }

#include <Python.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace quorlith::python {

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
std::nullptr_t raise_error(const Error& error);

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
std::nullptr_t raise_with_pending_cause(PyObject* exception_class, std::string_view message);

// The panic exception (derived from BaseException): what a broken internal
// invariant becomes. Borrowed, made on first use.
PyObject* panic_exception_class();
std::nullptr_t raise_panic(std::string_view message);

// Plain raising helpers with UTF-8 messages.
std::nullptr_t raise_value_error(std::string_view message);
std::nullptr_t raise_type_error(std::string_view message);
std::nullptr_t raise_runtime_error(std::string_view message);
std::nullptr_t raise_overflow_error(std::string_view message);

// The argument rule: a pending exception of exactly TypeError becomes a new
// TypeError "argument '<name>': <message>" that keeps the old one's `__cause__`;
// any other pending exception is left as it is. Call with an exception set.
void prefix_argument_error(const char* name);

// Turns the C++ exception being handled into a Python exception: InternalError and
// any other exception into the panic exception, std::bad_alloc into MemoryError.
// Use only inside a catch block (see boundary.h).
void raise_current_cpp_exception() noexcept;

}  // namespace quorlith::python

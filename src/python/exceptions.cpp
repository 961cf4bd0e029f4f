/*
 * Turns core errors, plain messages and in-flight C++ exceptions into the pending Python
 * exception. Exception classes are made on first use and kept in once-cells; instances are built
 * first, linked through `__cause__` where there is a chain, and then set as pending by restore.
 * Helpers that rework an error already pending take it out with fetch_pending, which clears it,
 * and put an instance back. If a Python call fails on the way, the helper returns early and the
 * error of that call is what stays pending.
 */
#include "python/exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/size_overflow.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

constexpr const char* kPanicGenericMessage = "the binding ended an operation abnormally";

struct ClassInfo {
  const char* name;
  // Address of the interpreter's `PyExc_` variable, read when exception_class makes the class.
  PyObject* const* base;
};

// Pairs each kind with its Python name and base class. The base decides which built-in `except`
// clause also catches it, so changing one changes what callers catch. The switch has no default
// label, which lets a compiler warn about a kind left out.
ClassInfo class_info(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotLoadedOpenjtalkDict:
      return {"NotLoadedOpenjtalkDictError", &PyExc_Exception};
    case ErrorKind::GpuSupport:
      return {"GpuSupportError", &PyExc_Exception};
    case ErrorKind::InitInferenceRuntime:
      return {"InitInferenceRuntimeError", &PyExc_Exception};
    case ErrorKind::OpenZipFile:
      return {"OpenZipFileError", &PyExc_Exception};
    case ErrorKind::ReadZipEntry:
      return {"ReadZipEntryError", &PyExc_Exception};
    case ErrorKind::InvalidModelFormat:
      return {"InvalidModelFormatError", &PyExc_Exception};
    case ErrorKind::ModelAlreadyLoaded:
      return {"ModelAlreadyLoadedError", &PyExc_Exception};
    case ErrorKind::StyleAlreadyLoaded:
      return {"StyleAlreadyLoadedError", &PyExc_Exception};
    case ErrorKind::InvalidModelData:
      return {"InvalidModelDataError", &PyExc_Exception};
    case ErrorKind::GetSupportedDevices:
      return {"GetSupportedDevicesError", &PyExc_Exception};
    case ErrorKind::StyleNotFound:
      // KeyError shows the repr of a single argument, so str() of this exception puts the message
      // in quotes; the same holds for the other KeyError kinds.
      return {"StyleNotFoundError", &PyExc_KeyError};
    case ErrorKind::ModelNotFound:
      return {"ModelNotFoundError", &PyExc_KeyError};
    case ErrorKind::RunModel:
      return {"RunModelError", &PyExc_Exception};
    case ErrorKind::AnalyzeText:
      return {"AnalyzeTextError", &PyExc_Exception};
    case ErrorKind::ParseKana:
      return {"ParseKanaError", &PyExc_ValueError};
    case ErrorKind::LoadUserDict:
      return {"LoadUserDictError", &PyExc_Exception};
    case ErrorKind::SaveUserDict:
      return {"SaveUserDictError", &PyExc_Exception};
    case ErrorKind::WordNotFound:
      return {"WordNotFoundError", &PyExc_KeyError};
    case ErrorKind::UseUserDict:
      return {"UseUserDictError", &PyExc_Exception};
    case ErrorKind::InvalidWord:
      return {"InvalidWordError", &PyExc_ValueError};
    case ErrorKind::InvalidQuery:
      return {"InvalidQueryError", &PyExc_ValueError};
    case ErrorKind::IncompatibleQueries:
      return {"IncompatibleQueriesError", &PyExc_ValueError};
  }
  internal_error("unknown error kind");
}

PyRef unicode(std::string_view text) {
  return PyRef::steal(text_to_python(text));
}

// A new instance of `cls` with `message` as its single argument.
PyRef new_exception(PyObject* cls, std::string_view message) {
  PyRef text = unicode(message);
  if (!text) return {};
  return PyRef::steal(PyObject_CallFunctionObjArgs(cls, text.get(), nullptr));
}

Raised raise_builtin(PyObject* cls, std::string_view message) {
  // If the text cannot be made, `cls` is not raised and whatever text_to_python left pending
  // stands.
  PyRef text = unicode(message);
  if (text) PyErr_SetObject(cls, text.get());
  return {};
}

// Sets `exception` (an instance) as the pending exception.
void restore(PyRef exception) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exception.get()));
  // PyErr_Restore steals all three references: this one, the released instance, and the traceback,
  // which is a new reference or null.
  Py_INCREF(type);
  PyObject* traceback = PyException_GetTraceback(exception.get());
  PyErr_Restore(type, exception.release(), traceback);
}

// The pending exception, normalised to an instance, and cleared. Null if none.
PyRef fetch_pending() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return {};
  // The fetched value may be null or a bare argument instead of an instance; normalising makes it
  // an instance, which the callers need for causes and str().
  PyErr_NormalizeException(&type, &value, &traceback);
  // Normalising does not attach the traceback. Stored on the instance, it survives until restore
  // reads it back.
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return PyRef::steal(value);
}

}  // namespace

const char* exception_class_name(ErrorKind kind) {
  return class_info(kind).name;
}

PyObject* exception_class(ErrorKind kind) {
  static std::array<GilOnceCell<PyObject*>, kErrorKindCount> cells;
  // Comes before the indexing below: an unknown kind ends in internal_error here and never reaches
  // `cells`.
  const ClassInfo info = class_info(kind);
  PyObject* const* cls =
      cells[static_cast<std::size_t>(kind)].get_or_init([&]() -> std::optional<PyObject*> {
        const std::string qualified = std::string("quorlith_core.") + info.name;
        // The name is split at the last dot: "quorlith_core.RunModelError" gives the module
        // `quorlith_core` and the class `RunModelError`.
        PyObject* made = PyErr_NewExceptionWithDoc(qualified.c_str(), nullptr, *info.base, nullptr);
        if (made == nullptr) return std::nullopt;
        return made;  // kept for the life of the process
      });
  if (cls == nullptr) {
    // The failure goes on as a C++ exception, so the Python error must not stay pending beside it.
    PyErr_Clear();
    internal_error("Failed to initialize new exception type.");
  }
  return *cls;
}

// Builds one exception per link, then joins them. For an error A caused by B, itself caused by C,
// the chain is [A, B, C]; the loop sets C as the cause of B, then B as the cause of A, and A is
// raised. Only the head gets the class of its kind; the sources are plain `Exception`.
Raised raise_error(const Error& error) {
  std::vector<PyRef> chain;
  {
    PyRef head = new_exception(exception_class(error.kind()), error.message());
    if (!head) return {};
    chain.push_back(std::move(head));
  }
  for (const ErrorSource* link = error.source(); link != nullptr; link = link->source()) {
    PyRef cause = new_exception(PyExc_Exception, link->message());
    if (!cause) return {};
    chain.push_back(std::move(cause));
  }
  // Linked from the end: the innermost cause keeps no __cause__.
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    // PyException_SetCause steals its argument, so it gets a reference of its own while the vector
    // keeps the other. The chain holds at least the head, so `size() - 1` cannot wrap, and an
    // error without sources skips the loop.
    PyException_SetCause(chain[i - 1].get(), chain[i].new_ref().release());
  }
  restore(std::move(chain.front()));
  return {};
}

Raised raise_with_pending_cause(PyObject* exception_class, std::string_view message) {
  // Taken out first, because the new exception is constructed by calling Python code, which should
  // not run with an error pending. With nothing pending, the exception is raised without a cause.
  PyRef cause = fetch_pending();
  PyRef exception = new_exception(exception_class, message);
  if (!exception) return {};
  if (cause) PyException_SetCause(exception.get(), cause.release());
  restore(std::move(exception));
  return {};
}

Raised raise_invalid_query(std::string_view term) {
  std::string message = "不正な";
  message += term;
  message += "です";
  return raise_with_pending_cause(exception_class(ErrorKind::InvalidQuery), message);
}

PyObject* panic_exception_class() {
  static GilOnceCell<PyObject*> cell;
  // Unlike exception_class, a failure here cannot be reported as an internal error, since this is
  // the class raise_panic needs to report one.
  PyObject* const* cls = cell.get_or_init([]() -> std::optional<PyObject*> {
    PyObject* made = PyErr_NewExceptionWithDoc(
        "quorlith_core_runtime.PanicException",
        "A broken internal invariant of quorlith_core. It derives from BaseException so "
        "that `except Exception` does not catch it.",
        PyExc_BaseException, nullptr);
    if (made == nullptr) return std::nullopt;
    return made;
  });
  if (cls == nullptr) {
    // Not even the panic class can be made: nothing sensible is left to raise.
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::abort();
  }
  return *cls;
}

Raised raise_panic(std::string_view message) {
  return raise_builtin(panic_exception_class(), message);
}

Raised raise_value_error(std::string_view message) {
  return raise_builtin(PyExc_ValueError, message);
}
Raised raise_type_error(std::string_view message) {
  return raise_builtin(PyExc_TypeError, message);
}
Raised raise_runtime_error(std::string_view message) {
  return raise_builtin(PyExc_RuntimeError, message);
}
Raised raise_overflow_error(std::string_view message) {
  return raise_builtin(PyExc_OverflowError, message);
}

Raised raise_cast_error(PyObject* object, const char* expected) {
  // `__qualname__` includes enclosing classes: an `Inner` defined in `Outer` reads "'Outer.Inner'
  // object cannot be cast as ...".
  PyRef qualname = PyRef::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
  if (!qualname) return {};
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as '%s'", qualname.get(), expected);
  return {};
}

Raised raise_read_error(std::string_view message) {
  return raise_runtime_error(message);
}

Raised raise_out_of_range_integral() {
  return raise_overflow_error("out of range integral type conversion attempted");
}

// Rewrites the pending TypeError as a new one that names the argument; an error must be pending.
// Prefixes stack from the inside out: naming `b` and then `a` gives "argument 'a': argument 'b':
// ...".
Raised prefix_argument_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return {};
  PyRef original = fetch_pending();
  if (!original) return {};
  // The match above also accepts subclasses. Those go back unchanged, since a plain TypeError in
  // their place would lose their class and attributes.
  if (Py_TYPE(original.get()) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    restore(std::move(original));
    return {};
  }
  PyRef text = PyRef::steal(PyObject_Str(original.get()));
  if (!text) return {};
  PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
  if (!message) return {};
  PyRef replaced =
      PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr));
  if (!replaced) return {};
  // An explicit cause moves to the replacement; the traceback of the original is not copied.
  if (PyObject* cause = PyException_GetCause(original.get())) {
    PyException_SetCause(replaced.get(), cause);  // steals the new reference
  }
  restore(std::move(replaced));
  return {};
}

// Call it from inside a catch handler: the bare `throw` rethrows the exception being handled, and
// without one the process terminates.
void raise_current_cpp_exception() noexcept {
  try {
    try {
      throw;
    } catch (const SizeOverflow& e) {
      raise_builtin(PyExc_MemoryError, e.what());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& e) {
      raise_panic(e.what());
    } catch (...) {
      raise_panic(kPanicGenericMessage);
    }
  } catch (...) {
    // Reached when raising the Python error itself throws. Nothing may leave a noexcept function,
    // so the process ends here with a message.
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::abort();
  }
}

}  // namespace quorlith::python

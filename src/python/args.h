#pragma once

// Converters of scalar arguments: each reads one Python argument into a core value or
// raises, naming the argument under the rule of name_argument_error (a plain TypeError
// becomes "argument '{name}': ..."; other errors pass unchanged). All return false with
// the Python error set on failure. An absent optional argument is a null pointer.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "core/status/loaded_models.h"
#include "python/py_ref.h"

namespace quorlith::python {

// A `str` (or subclass) as UTF-8, borrowed from the object: valid while it lives.
// An unpaired surrogate raises the interpreter's UnicodeEncodeError.
bool extract_text_arg(PyObject* obj, const char* name, std::string_view* out);
bool extract_text_arg(PyObject* obj, const char* name, std::string* out);

// Any integer (`__index__`): negative or beyond 64 bits raise the interpreter's
// OverflowError, 2^32 and up "out of range integral type conversion attempted".
bool extract_style_id(PyObject* obj, const char* name, std::uint32_t* out);

// Exactly `bool`, or a NumPy boolean scalar (by its type's name; numpy is not imported).
bool extract_bool_arg(PyObject* obj, const char* name, bool* out);

// Seconds through float(); `fallback` when absent.
bool extract_optional_seconds(PyObject* obj, const char* name, double fallback, double* out);

// An integer within C `long`; below 0 or from 65536: "out of range integral type
// conversion attempted". 0 when absent.
bool extract_cpu_num_threads(PyObject* obj, const char* name, std::uint16_t* out);

// A `uuid.UUID` (or subclass), from its `int`.
bool extract_uuid(PyObject* obj, const char* name, Uuid* out);

// Path arguments, all through one converter: the native path (the file-system
// encoding's bytes), used as given. A NUL stays in it, for the core to refuse the
// name (its operation's own error), never to cut it short.
enum class PathArgument {
  Path,      // `path`: a `str` or an `os.PathLike` giving one
  DictDir,   // `open_jtalk_dict_dir`: as Path, which must be valid Unicode: else
             // ValueError "\"...\" cannot be encoded to UTF-8" with the path escaped
  FileName,  // `filename`: a plain `str` (no path protocol)
};
bool extract_native_path(PyObject* obj, const char* name, PathArgument kind, std::string* out);

inline bool extract_path_arg(PyObject* obj, const char* name, std::string* out) {
  return extract_native_path(obj, name, PathArgument::Path, out);
}
inline bool extract_open_jtalk_dict_dir(PyObject* obj, const char* name, std::string* out) {
  return extract_native_path(obj, name, PathArgument::DictDir, out);
}
// `fallback` when absent.
inline bool extract_filename_arg(PyObject* obj, const char* name, std::string_view fallback,
                                 std::string* out) {
  if (!obj) {
    out->assign(fallback);
    return true;
  }
  return extract_native_path(obj, name, PathArgument::FileName, out);
}

// Exactly a `slice`; the object itself, borrowed.
bool extract_slice(PyObject* obj, const char* name, PyObject** out);

// "AUTO", "CPU", "GPU" as 0, 1, 2; AUTO when absent.
bool parse_acceleration_mode(PyObject* obj, const char* name, int* out);
// "ERROR", "RELOAD", "SKIP"; ERROR when absent.
bool parse_on_existing_voice_model_id(PyObject* obj, const char* name, OnExistingVoiceModelId* out);

// The catch-all arguments of the refusing constructors.
bool extract_args(PyObject* obj, const char* name);
bool extract_kwargs(PyObject* obj, const char* name);

// A new `uuid.UUID` of the id.
PyObject* uuid_to_python(const Uuid& id);

}  // namespace quorlith::python

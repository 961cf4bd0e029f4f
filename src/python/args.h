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

// A `str` or an `os.PathLike` giving one, as the native (file-system encoded) path.
bool extract_path_arg(PyObject* obj, const char* name, std::string* out);
// As a path, which must also be valid Unicode: else ValueError "\"...\" cannot be
// encoded to UTF-8" with the path escaped.
bool extract_open_jtalk_dict_dir(PyObject* obj, const char* name, std::string* out);
// A plain `str` (no path protocol); `fallback` when absent.
bool extract_filename_arg(PyObject* obj, const char* name, std::string_view fallback,
                          std::string* out);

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

/*
 * Turns borrowed Python objects into core values and, for UUIDs, back again. An extractor checks
 * or converts the type through the C API, then the range where one applies, and writes its result
 * only once it has a value; on failure it returns false with a Python exception pending. Enum
 * arguments share one text matcher, and path arguments share one converter with three modes. The
 * only state kept between calls is the cached uuid.UUID class.
 */
#include "python/args.h"

#include <array>
#include <limits>

#include "python/exceptions.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

// uuid.UUID, imported on first use and kept for the life of the process.
PyObject* uuid_class() {
  // The result is a borrowed pointer that callers must not release. If the import or the lookup
  // fails, cls stays null with the error set, and the next call tries again.
  static PyObject* cls = nullptr;
  if (!cls) {
    PyRef module = PyRef::steal(PyImport_ImportModule("uuid"));
    if (!module) return nullptr;
    cls = PyObject_GetAttrString(module.get(), "UUID");
  }
  return cls;
}

// Probes a text attribute without leaving an exception behind: a missing attribute, a value that
// is no str and a failed encoding all give an empty string, which callers treat as no match.
std::string attr_text(PyObject* obj, const char* attr) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(obj, attr));
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return {};
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value.get(), &size);
  if (!data) {
    PyErr_Clear();
    return {};
  }
  return std::string(data, static_cast<std::size_t>(size));
}

bool is_numpy_bool(PyObject* obj) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  const std::string name = attr_text(type, "__name__");
  // NumPy's scalar type is called bool_ or bool depending on the release. The module test is what
  // separates the second name from other types called bool.
  return (name == "bool_" || name == "bool") && attr_text(type, "__module__") == "numpy";
}

// The native path of a `str`: the file-system encoding's bytes.
bool native_path(PyObject* text, std::string* out) {
  PyRef bytes = PyRef::steal(PyUnicode_EncodeFSDefault(text));
  if (!bytes) return false;
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Asking for the size lets bytes with an embedded NUL through; with a null size pointer the call
  // would raise ValueError for them.
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return false;
  out->assign(data, static_cast<std::size_t>(size));
  return true;
}

// os.fspath() that must give a `str`.
PyRef fspath_text(PyObject* obj) {
  PyRef path = PyRef::steal(PyOS_FSPath(obj));
  // os.fspath() may also return bytes, which the callers' PyUnicode functions cannot take.
  if (path && !PyUnicode_Check(path.get())) {
    raise_cast_error(path.get(), "str");
    return {};
  }
  return path;
}

// Encodes one code point by its bit ranges, without refusing surrogates, so the caller must filter
// them out. U+3042 takes the three-byte branch and gives E3 81 82.
void append_utf8(std::string* out, Py_UCS4 c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The path in double quotes with escapes; unpaired surrogates as \u{...}.
bool escaped_path(PyObject* text, std::string* out) {
  const Py_ssize_t length = PyUnicode_GetLength(text);
  if (length < 0) return false;
  // The copy belongs to this function and is released with PyMem_Free after the loop; there is no
  // return in between.
  Py_UCS4* chars = PyUnicode_AsUCS4Copy(text);
  if (!chars) return false;
  out->assign("\"");
  static constexpr char kHex[] = "0123456789abcdef";
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = chars[i];
    switch (c) {
      case '\\':
        out->append("\\\\");
        continue;
      case '"':
        out->append("\\\"");
        continue;
      case '\0':
        out->append("\\0");
        continue;
      case '\t':
        out->append("\\t");
        continue;
      case '\r':
        out->append("\\r");
        continue;
      case '\n':
        out->append("\\n");
        continue;
      default:
        break;
    }
    // Covers the control characters below U+0020 that the switch did not handle, DEL, and U+0080
    // to U+009F.
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool surrogate = c >= 0xD800 && c < 0xE000;
    if (control || surrogate) {
      std::string hex;
      for (Py_UCS4 v = c; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
      out->append("\\u{" + hex + "}");
    } else {
      append_utf8(out, c);
    }
  }
  PyMem_Free(chars);
  out->push_back('"');
  return true;
}

// The position of the matching text is cast straight to Enum, so the order of texts must follow
// the enum's values. Matching is exact and case-sensitive. A str that matches nothing raises
// ValueError listing the accepted texts and the argument's repr.
template <class Enum, std::size_t N>
bool parse_enum_text(PyObject* obj, const char* name, const char* type_name,
                     const std::array<const char*, N>& texts, Enum* out) {
  std::string_view text;
  if (!extract_text_arg(obj, name, &text)) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (text == texts[i]) {
      *out = static_cast<Enum>(i);
      return true;
    }
  }
  std::string message = std::string("`") + type_name + "` should be one of {";
  for (std::size_t i = 0; i < N; ++i) message += (i ? ", " : "") + std::string(texts[i]);
  message += "}: ";
  PyRef repr = PyRef::steal(PyObject_Repr(obj));
  // A failing __repr__ leaves its own exception pending, which then replaces the ValueError.
  if (!repr) return false;
  message += str_text(repr.get());
  return raise_value_error(message);
}

}  // namespace

bool extract_text_arg(PyObject* obj, const char* name, std::string_view* out) {
  if (!PyUnicode_Check(obj)) {
    raise_cast_error(obj, "str");
    return prefix_argument_error(name);
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (!data) return prefix_argument_error(name);
  *out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

bool extract_text_arg(PyObject* obj, const char* name, std::string* out) {
  std::string_view text;
  if (!extract_text_arg(obj, name, &text)) return false;
  out->assign(text);
  return true;
}

bool extract_style_id(PyObject* obj, const char* name, std::uint32_t* out) {
  PyRef index = PyRef::steal(PyNumber_Index(obj));
  if (!index) return prefix_argument_error(name);
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // 2^64 - 1 is a valid result that equals the error marker, so only a pending exception tells
  // them apart. Without one, that value goes on to the range check and is refused there.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
    return prefix_argument_error(name);
  if (value > std::numeric_limits<std::uint32_t>::max()) return raise_out_of_range_integral();
  *out = static_cast<std::uint32_t>(value);
  return true;
}

bool extract_bool_arg(PyObject* obj, const char* name, bool* out) {
  // The real bool is tested first, which spares the common case the attribute lookups. Integers
  // such as 0 and 1 match neither test and are refused.
  if (PyBool_Check(obj)) {
    *out = obj == Py_True;
    return true;
  }
  if (is_numpy_bool(obj)) {
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) return prefix_argument_error(name);
    *out = truth != 0;
    return true;
  }
  raise_cast_error(obj, "bool");
  return prefix_argument_error(name);
}

bool extract_optional_seconds(PyObject* obj, const char* name, double fallback, double* out) {
  if (!obj) {
    *out = fallback;
    return true;
  }
  const double value = PyFloat_AsDouble(obj);
  // -1.0 is also a legitimate number, so it counts as a failure only with an exception pending.
  // Negative, infinite and NaN values pass through here unchanged.
  if (value == -1.0 && PyErr_Occurred()) return prefix_argument_error(name);
  *out = value;
  return true;
}

bool extract_cpu_num_threads(PyObject* obj, const char* name, std::uint16_t* out) {
  if (!obj) {
    *out = 0;
    return true;
  }
  const long value = PyLong_AsLong(obj);
  if (value == -1 && PyErr_Occurred()) return prefix_argument_error(name);
  // A genuine -1 gets past the error test above and is caught here as negative; 65535 is the
  // largest value accepted.
  if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) {
    return raise_out_of_range_integral();
  }
  *out = static_cast<std::uint16_t>(value);
  return true;
}

bool extract_uuid(PyObject* obj, const char* name, Uuid* out) {
  PyObject* cls = uuid_class();
  if (!cls) return prefix_argument_error(name);
  const int is_uuid = PyObject_IsInstance(obj, cls);
  if (is_uuid < 0) return prefix_argument_error(name);
  if (!is_uuid) {
    raise_type_error("Expected a `uuid.UUID` instance.");
    return prefix_argument_error(name);
  }
  // The 128-bit integer is read as two 64-bit halves, since no single C conversion used here could
  // hold it.
  PyRef number = PyRef::steal(PyObject_GetAttrString(obj, "int"));
  if (!number) return prefix_argument_error(name);
  PyRef shift = PyRef::steal(PyLong_FromLong(64));
  if (!shift) return false;
  PyRef high_part = PyRef::steal(PyNumber_Rshift(number.get(), shift.get()));
  if (!high_part) return prefix_argument_error(name);
  // The Mask variant keeps the lowest 64 bits and drops the rest without an overflow error, so the
  // unshifted number directly gives the low half.
  const unsigned long long low = PyLong_AsUnsignedLongLongMask(number.get());
  if (low == static_cast<unsigned long long>(-1) && PyErr_Occurred())
    return prefix_argument_error(name);
  const unsigned long long high = PyLong_AsUnsignedLongLongMask(high_part.get());
  if (high == static_cast<unsigned long long>(-1) && PyErr_Occurred())
    return prefix_argument_error(name);
  std::array<std::uint8_t, 16> bytes{};
  // Bytes are stored most significant first: for i = 0 the shift is 56 and gives bytes 0 and 8,
  // for i = 7 it is 0 and gives bytes 7 and 15. uuid_to_python() relies on the same order.
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  *out = Uuid(bytes);
  return true;
}

bool extract_native_path(PyObject* obj, const char* name, PathArgument kind, std::string* out) {
  PyRef path;
  // A file name is taken only as a str, so a PathLike object is refused here although the other
  // two kinds accept it.
  if (kind == PathArgument::FileName) {
    if (!PyUnicode_Check(obj)) {
      raise_cast_error(obj, "str");
      return prefix_argument_error(name);
    }
    path = PyRef::borrow(obj);
  } else {
    path = fspath_text(obj);
    if (!path) return prefix_argument_error(name);
  }
  if (kind != PathArgument::DictDir) {
    if (!native_path(path.get(), out)) return prefix_argument_error(name);
    return true;
  }
  // Valid Unicode: its UTF-8 is the native path.
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(path.get(), &size);
  if (data) {
    out->assign(data, static_cast<std::size_t>(size));
    return true;
  }
  // Only an encoding failure is turned into the ValueError below; an error such as MemoryError
  // keeps its type. The pending exception is cleared before more Python API calls build the
  // message.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return prefix_argument_error(name);
  PyErr_Clear();
  std::string message;
  if (!escaped_path(path.get(), &message)) return false;
  return raise_value_error(message + " cannot be encoded to UTF-8");
}

bool extract_slice(PyObject* obj, const char* name, PyObject** out) {
  if (!PySlice_Check(obj)) {
    raise_cast_error(obj, "slice");
    return prefix_argument_error(name);
  }
  *out = obj;
  return true;
}

bool parse_acceleration_mode(PyObject* obj, const char* name, int* out) {
  if (!obj) {
    *out = 0;
    return true;
  }
  static constexpr std::array<const char*, 3> kTexts = {"AUTO", "CPU", "GPU"};
  return parse_enum_text(obj, name, "AccelerationMode", kTexts, out);
}

bool parse_on_existing_voice_model_id(PyObject* obj, const char* name,
                                      OnExistingVoiceModelId* out) {
  if (!obj) {
    *out = OnExistingVoiceModelId::Error;
    return true;
  }
  // These positions become OnExistingVoiceModelId values, so reordering the texts or the enum
  // alone would silently swap the modes.
  static constexpr std::array<const char*, 3> kTexts = {"ERROR", "RELOAD", "SKIP"};
  return parse_enum_text(obj, name, "OnExistingVoiceModelId", kTexts, out);
}

bool extract_args(PyObject* obj, const char* name) {
  if (PyTuple_Check(obj)) return true;
  raise_cast_error(obj, "tuple");
  return prefix_argument_error(name);
}

bool extract_kwargs(PyObject* obj, const char* name) {
  // No keywords may arrive as a null pointer or as None, and both are accepted.
  if (!obj || obj == Py_None || PyDict_Check(obj)) return true;
  raise_cast_error(obj, "dict");
  return prefix_argument_error(name);
}

PyObject* uuid_to_python(const Uuid& id) {
  PyObject* cls = uuid_class();
  if (!cls) return nullptr;
  unsigned long long high = 0;
  unsigned long long low = 0;
  // Rebuilds both halves by shifting in one byte per round, so byte 0 ends in the top eight bits
  // of high and byte 8 in those of low.
  for (int i = 0; i < 8; ++i) {
    high = (high << 8) | id.bytes()[static_cast<std::size_t>(i)];
    low = (low << 8) | id.bytes()[static_cast<std::size_t>(8 + i)];
  }
  PyRef high_part = PyRef::steal(PyLong_FromUnsignedLongLong(high));
  PyRef low_part = PyRef::steal(PyLong_FromUnsignedLongLong(low));
  PyRef shift = PyRef::steal(PyLong_FromLong(64));
  if (!high_part || !low_part || !shift) return nullptr;
  PyRef shifted = PyRef::steal(PyNumber_Lshift(high_part.get(), shift.get()));
  if (!shifted) return nullptr;
  PyRef number = PyRef::steal(PyNumber_Or(shifted.get(), low_part.get()));
  if (!number) return nullptr;
  // The constructor takes hex, bytes, bytes_le, fields and int in that order and wants exactly one
  // of them, hence four None values before the number. The final nullptr ends the argument list.
  return PyObject_CallFunctionObjArgs(cls, Py_None, Py_None, Py_None, Py_None, number.get(),
                                      nullptr);
}

}  // namespace quorlith::python

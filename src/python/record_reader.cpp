/*
 * Reads Python values into core types in two steps: the value is sorted into one of a few kinds,
 * then the reader accepts the kinds it wants and raises an error that names what it got. Objects
 * become a list of key and value pairs first, so the record reader handles dicts, data classes,
 * models and slotted objects by one path. It matches keys or positions against the shape and hands
 * each field back through a callback, which may read a nested record in turn. False means a Python
 * error is set, and callers must stop there.
 */
#include "python/record_reader.h"

#include <limits>

#include "base/debug_text.h"
#include "base/error.h"
#include "base/log.h"
#include "engine/talk/audio_query_json.h"
#include "json/float_text.h"
#include "json/number.h"
#include "numerics/float_check.h"
#include "python/keys.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

constexpr std::string_view kLogTarget = "quorlith_core_python_api::convert";

// Pairs (key, value) of any mapping, as a list of tuples.
PyRef mapping_entries(PyObject* mapping) {
  // PyDict_Items takes the stored entries directly, even of a dict subclass. Other mappings, such
  // as the mappingproxy that is a class's `__dict__`, go through their own items(). Both give a
  // new list, so later changes to the mapping don't disturb the walk.
  if (PyDict_Check(mapping)) return PyRef::steal(PyDict_Items(mapping));
  return PyRef::steal(PyMapping_Items(mapping));
}

// getattr that treats AttributeError as "no such attribute" (*found = false).
PyRef optional_attr(PyObject* obj, const char* name, bool* found) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(obj, name));
  *found = static_cast<bool>(value);
  // Other exceptions stay set, so on *found == false a caller must still ask PyErr_Occurred()
  // before going on.
  if (!value && PyErr_ExceptionMatches(PyExc_AttributeError)) PyErr_Clear();
  return value;
}

// Pairs each slot name with its current value. A lone string is one name and is wrapped in a
// tuple, as listing it would split "text" into four letters. A slot that was never assigned raises
// AttributeError, which fails the whole read.
PyRef slots_entries(PyObject* obj, PyObject* slots) {
  PyRef names;
  if (PyUnicode_Check(slots)) {
    names = PyRef::steal(PyTuple_Pack(1, slots));
  } else {
    names = PyRef::steal(PySequence_List(slots));
  }
  if (!names) return {};
  PyRef entries = PyRef::steal(PyList_New(0));
  if (!entries) return {};
  const Py_ssize_t n = PyObject_Length(names.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyRef name = PyRef::steal(PySequence_GetItem(names.get(), i));
    if (!name) return {};
    PyRef attr = PyRef::steal(PyObject_GetAttr(obj, name.get()));
    if (!attr) return {};
    PyRef pair = PyRef::steal(PyTuple_Pack(2, name.get(), attr.get()));
    if (!pair || PyList_Append(entries.get(), pair.get()) < 0) return {};
  }
  return entries;
}

// The pydantic model check: nothing when pydantic is not installed.
bool pydantic_dump(PyObject* value, PyRef* dump) {
  PyRef module = PyRef::steal(PyImport_ImportModule("pydantic"));
  if (!module) {
    // Only a failed import counts as "not installed"; another exception raised while the module
    // loads is passed on. Returning true with *dump still null means "not a model", and false
    // means an error.
    if (!PyErr_ExceptionMatches(PyExc_ImportError)) return false;
    PyErr_Clear();
    log::debug(kLogTarget, "pydantic module not found; skipping pydantic model check");
    return true;
  }
  PyRef base = PyRef::steal(PyObject_GetAttrString(module.get(), "BaseModel"));
  if (!base) return false;
  const int is_model = PyObject_IsInstance(value, base.get());
  if (is_model < 0) return false;
  if (is_model) {
    *dump = PyRef::steal(PyObject_CallMethod(value, "model_dump", nullptr));
    if (!*dump) return false;
  }
  return true;
}

// `object` stays the original value while the entries may come from a dump or a `__dict__`. The
// list owns its pairs, so `mapping` can be dropped once this returns.
bool set_map(Classified* out, PyObject* value, PyObject* mapping) {
  out->kind = ValueKind::Map;
  out->object = value;
  out->entries = mapping_entries(mapping);
  return static_cast<bool>(out->entries);
}

// Encoding with "replace" writes "?" for a lone surrogate, so a message can quote a string that
// has no UTF-8 form.
std::string utf8_lossy(PyObject* text) {
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(text, "utf-8", "replace"));
  if (!bytes) {
    PyErr_Clear();
    return {};
  }
  return std::string(PyBytes_AsString(bytes.get()),
                     static_cast<std::size_t>(PyBytes_Size(bytes.get())));
}

// Limits nesting: a list that contains itself ends in a RecursionError instead of exhausting the C
// stack. A failed entry must not be paired with a leave, hence the flag; the destructor also keeps
// the count right when classify throws.
struct RecursionGuard {
  bool entered;
  RecursionGuard() : entered(Py_EnterRecursiveCall(" while reading a record") == 0) {}
  ~RecursionGuard() {
    if (entered) Py_LeaveRecursiveCall();
  }
};

}  // namespace

// The order of tests decides the kind. Bool comes before int because True is also an int, and data
// classes and models come before the `__dict__` probe because they usually have one too. `out`
// only borrows the value, so the caller keeps it alive while using the result.
bool classify(PyObject* value, Classified* out) {
  out->object = value;
  out->entries = PyRef();
  if (PyDict_Check(value)) return set_map(out, value, value);
  if (PyList_Check(value) || PyTuple_Check(value)) {
    out->kind = ValueKind::Seq;
    return true;
  }
  if (PyUnicode_Check(value)) {
    out->kind = ValueKind::Str;
    return true;
  }
  if (PyBool_Check(value)) {
    out->kind = ValueKind::Bool;
    out->int_value = value == Py_True;
    return true;
  }
  if (PyLong_Check(value)) {
    out->kind = ValueKind::Int;
    out->int_value = PyLong_AsLongLong(value);
    // -1 is both a valid result and the error mark, so the error state decides. An int outside 64
    // signed bits fails here with OverflowError, whichever reader asked.
    return !(out->int_value == -1 && PyErr_Occurred());
  }
  if (PyFloat_Check(value)) {
    out->kind = ValueKind::Float;
    out->float_value = PyFloat_AsDouble(value);
    return true;
  }
  // None is tested before the attribute probes, which it would pass through anyway.
  if (value == Py_None) {
    out->kind = ValueKind::None;
    return true;
  }
  PyRef is_dataclass = module_attr("dataclasses", "is_dataclass");
  if (!is_dataclass) return false;
  PyRef answer = PyRef::steal(PyObject_CallFunctionObjArgs(is_dataclass.get(), value, nullptr));
  if (!answer) return false;
  const int truth = PyObject_IsTrue(answer.get());
  if (truth < 0) return false;
  if (truth) {
    PyRef dict = dataclass_asdict(value);
    return dict && set_map(out, value, dict.get());
  }
  PyRef dump;
  if (!pydantic_dump(value, &dump)) return false;
  if (dump) return set_map(out, value, dump.get());
  bool found = false;
  // An object with both attributes is read from `__dict__` alone; `__slots__` is looked at only
  // when there is no `__dict__`.
  PyRef dict = optional_attr(value, "__dict__", &found);
  if (found) return set_map(out, value, dict.get());
  if (PyErr_Occurred()) return false;
  PyRef slots = optional_attr(value, "__slots__", &found);
  if (found) {
    out->kind = ValueKind::Map;
    out->entries = slots_entries(value, slots.get());
    return static_cast<bool>(out->entries);
  }
  if (PyErr_Occurred()) return false;
  throw InternalError("internal error: entered unreachable code: Unsupported type: " +
                      type_text(value));
}

std::string unexpected_text(const Classified& value) {
  switch (value.kind) {
    case ValueKind::Map:
      return "map";
    case ValueKind::Seq:
      return "sequence";
    case ValueKind::Str:
      return "string " + debug_quote(utf8_lossy(value.object));
    case ValueKind::Bool:
      return std::string("boolean `") + (value.int_value ? "true" : "false") + "`";
    case ValueKind::Int:
      return "integer `" + std::to_string(value.int_value) + "`";
    case ValueKind::Float:
      return "floating point `" + json::f64_text(value.float_value) + "`";
    case ValueKind::None:
      break;
  }
  return "Option value";
}

Raised raise_invalid_type(const Classified& value, std::string_view expected) {
  std::string message = "invalid type: " + unexpected_text(value) + ", expected ";
  message += expected;
  return raise_read_error(message);
}

Raised raise_invalid_value(std::string_view unexpected, std::string_view expected) {
  std::string message = "invalid value: ";
  message += unexpected;
  message += ", expected ";
  message += expected;
  return raise_read_error(message);
}

// Ignored data must still be readable: an unknown key holding bytes, or an int beyond 64 bits,
// fails the record although its value is not used.
bool skip_value(PyObject* value) {
  RecursionGuard guard;
  if (!guard.entered) return false;
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind == ValueKind::Map) {
    const Py_ssize_t n = PyList_Size(c.entries.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* pair = PyList_GetItem(c.entries.get(), i);
      if (!skip_value(PyTuple_GetItem(pair, 0)) || !skip_value(PyTuple_GetItem(pair, 1))) {
        return false;
      }
    }
  } else if (c.kind == ValueKind::Seq) {
    return read_sequence(value, [](PyObject* item) { return skip_value(item); });
  }
  return true;
}

namespace detail {

bool read_record_impl(PyObject* value, const RecordShape& shape,
                      bool (*read_field)(void*, std::size_t, PyObject*), void* context) {
  RecursionGuard guard;
  if (!guard.entered) return false;
  // Field readers can run Python code that drops the container, so a reference is held for the
  // whole read.
  PyRef hold = PyRef::borrow(value);
  if (PyDict_Check(value)) {
    PyRef name = PyRef::steal(PyUnicode_FromString(shape.name));
    if (!name) return false;
    PyObject* inner = PyDict_GetItemWithError(value, name.get());
    if (!inner && PyErr_Occurred()) return false;
    // Unwraps one level, and only when the inner value is a dict. With {"Mora": 5} the outer dict
    // is read as the record, and "Mora" is then an unknown key.
    if (inner && PyDict_Check(inner)) {
      hold = PyRef::borrow(inner);
      value = inner;
    }
  }
  Classified c;
  if (!classify(value, &c)) return false;
  const std::size_t field_count = shape.fields.size();
  if (c.kind == ValueKind::Map) {
    std::vector<bool> seen(field_count, false);
    PyObject* entries = c.entries.get();
    // Going backwards decides which error is reported: if two fields are bad, the one later in the
    // mapping is named. Missing fields are reported only after all entries have been read, in the
    // order of the shape.
    for (Py_ssize_t i = PyList_Size(entries) - 1; i >= 0; --i) {
      PyRef pair = PyRef::borrow(PyList_GetItem(entries, i));
      PyObject* key = PyTuple_GetItem(pair.get(), 0);
      PyObject* item = PyTuple_GetItem(pair.get(), 1);
      // A mapping's own items() may yield something other than a pair; PyTuple_GetItem then
      // returns null with an error set.
      if (!key || !item) return false;
      if (!PyUnicode_Check(key)) {
        Classified k;
        if (!classify(key, &k)) return false;
        return raise_invalid_type(k, "field identifier");
      }
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(key, &size);
      if (!data) return false;
      const std::string_view text(data, static_cast<std::size_t>(size));
      std::size_t field = field_count;
      for (std::size_t f = 0; f < field_count; ++f) {
        if (shape.fields[f].key == text) field = f;
      }
      if (field == field_count) {
        if (!skip_value(item)) return false;
        continue;
      }
      // A dict of plain strings cannot repeat a key, but the items() of another mapping can.
      if (seen[field]) return raise_read_error("duplicate field `" + std::string(text) + "`");
      seen[field] = true;
      if (!read_field(context, field, item)) return false;
    }
    for (std::size_t f = 0; f < field_count; ++f) {
      if (!seen[f] && shape.fields[f].presence == Presence::Required) {
        return raise_read_error("missing field `" + std::string(shape.fields[f].key) + "`");
      }
    }
    return true;
  }
  if (c.kind == ValueKind::Seq) {
    const bool is_list = PyList_Check(value);
    const Py_ssize_t n = is_list ? PyList_Size(value) : PyTuple_Size(value);
    for (std::size_t f = 0; f < field_count; ++f) {
      // With three required fields and a list of two, f reaches 2 and the text is "invalid length
      // 2, expected ...". An Optional field may be absent from a mapping but not here; only
      // Defaulted may. Elements beyond the last field are not looked at, unlike unknown keys.
      if (static_cast<Py_ssize_t>(f) >= n) {
        if (shape.fields[f].presence == Presence::Defaulted) continue;
        return raise_read_error("invalid length " + std::to_string(f) + ", expected " +
                                std::string(shape.expected_length));
      }
      const Py_ssize_t i = static_cast<Py_ssize_t>(f);
      PyRef item = PyRef::borrow(is_list ? PyList_GetItem(value, i) : PyTuple_GetItem(value, i));
      // The length was taken before the loop, so a list that shrinks meanwhile gives a null item
      // with IndexError.
      if (!item || !read_field(context, f, item.get())) return false;
    }
    return true;
  }
  return raise_invalid_type(c, shape.expected);
}

}  // namespace detail

bool read_text(PyObject* value, std::string_view expected, std::string* out) {
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Str) return raise_invalid_type(c, expected);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (!data) return false;
  out->assign(data, static_cast<std::size_t>(size));
  return true;
}

bool read_bool(PyObject* value, bool* out) {
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Bool) return raise_invalid_type(c, "a boolean");
  *out = c.int_value != 0;
  return true;
}

bool read_f32(PyObject* value, float* out) {
  Classified c;
  if (!classify(value, &c)) return false;
  // Large ints round: 16777217 becomes 16777216. True is refused, since it was classified as Bool.
  if (c.kind == ValueKind::Int) {
    *out = static_cast<float>(c.int_value);
    return true;
  }
  if (c.kind == ValueKind::Float) {
    *out = json::f64_to_f32(c.float_value);
    return true;
  }
  return raise_invalid_type(c, kExpectF32);
}

bool read_finite_f32(PyObject* value, float* out) {
  if (!read_f32(value, out)) return false;
  // *out has already been written when the check rejects it, so callers must not use it after
  // false.
  if (const auto rejection = check_finite(*out)) {
    return raise_read_error(float_rejection_text(*rejection));
  }
  return true;
}

bool read_positive_finite_f32(PyObject* value, float* out) {
  if (!read_f32(value, out)) return false;
  if (const auto rejection = check_positive_finite(*out)) {
    return raise_read_error(float_rejection_text(*rejection));
  }
  return true;
}

bool read_positive_finite(PyObject* value, PositiveFinite* out) {
  float v = 0;
  if (!read_positive_finite_f32(value, &v)) return false;
  *out = *PositiveFinite::make(v);
  return true;
}

bool read_sampling_rate(PyObject* value, SamplingRate* out) {
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Int) return raise_invalid_type(c, kExpectSamplingRate);
  // The range is tested before the cast, which would wrap: 4294991296 would become 24000 and pass.
  // A number out of range or refused by make is an invalid value, while another kind is an invalid
  // type.
  if (c.int_value >= 0 && c.int_value <= std::numeric_limits<std::uint32_t>::max()) {
    Result<SamplingRate> rate = SamplingRate::make(static_cast<std::uint32_t>(c.int_value));
    if (rate) {
      *out = *rate;
      return true;
    }
  }
  return raise_invalid_value(unexpected_text(c), kExpectSamplingRate);
}

bool read_int(PyObject* value, std::string_view expected, std::int64_t* out) {
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Int) return raise_invalid_type(c, expected);
  *out = c.int_value;
  return true;
}

bool is_none(PyObject* value) {
  return value == Py_None;
}

}  // namespace quorlith::python

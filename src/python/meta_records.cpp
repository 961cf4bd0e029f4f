/*
 * Converts voice metadata, user dictionary words and device support between core records and the
 * Python package's classes. Towards Python, each record is gathered into a dict of keyword
 * arguments and the class, looked up by name in the package, is called with it, so the class's own
 * constructor makes the object. From Python, a word is read attribute by attribute, checked and
 * rebuilt through the core's constructor function. Failures return null, false or nothing with a
 * Python exception set.
 */
#include "python/meta_records.h"

#include <string>
#include <string_view>

#include "engine/talk/user_dict/user_dict_error.h"
#include "python/args.h"
#include "python/exceptions.h"
#include "python/keys.h"
#include "python/py_text.h"
#include "python/reserved_fields.h"
#include "python/return_values.h"

namespace quorlith::python {
namespace {

// An absent value becomes None, so the "order" keyword is passed in either case.
PyObject* optional_u32(const std::optional<std::uint32_t>& value) {
  return value ? PyLong_FromUnsignedLong(*value) : none_to_python();
}

PyRef style_dict(const StyleMeta& style) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  const bool ok = set_item(dict.get(), "id", PyLong_FromUnsignedLong(style.id.value)) &&
                  set_item(dict.get(), "name", text_to_python(style.name)) &&
                  set_item(dict.get(), "type", text_to_python(style_type_text(style.type))) &&
                  set_item(dict.get(), "order", optional_u32(style.order));
  return ok ? std::move(dict) : PyRef();
}

// Works in two stages: the styles first go into the dict as plain dicts, then that list is
// replaced by one of `style_cls` objects before the character class is called.
PyRef character_meta_to_python(const CharacterMeta& meta, PyObject* character_cls,
                               PyObject* style_cls) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  PyObject* d = dict.get();
  PyRef styles = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(meta.styles.size())));
  if (!styles) return {};
  for (std::size_t i = 0; i < meta.styles.size(); ++i) {
    PyRef style = style_dict(meta.styles[i]);
    if (!style) return {};
    PyList_SetItem(styles.get(), static_cast<Py_ssize_t>(i), style.release());
  }
  // The chain stops at the first failure. If "name" fails, styles.release() is not evaluated and
  // `styles` still owns the list and frees it.
  const bool ok = set_item(d, "name", text_to_python(meta.name)) &&
                  set_item(d, "styles", styles.release()) &&
                  set_item(d, "version", text_to_python(meta.version.value)) &&
                  set_item(d, "speaker_uuid", text_to_python(meta.speaker_uuid)) &&
                  set_item(d, "order", optional_u32(meta.order));
  if (!ok) return {};
  // The reference from take_present lives to the end of the whole condition, so the old list
  // survives both the conversion and its own replacement in the dict.
  if (!set_item(d, "styles",
                records_from_dicts(take_present(d, "styles").get(), style_cls).release())) {
    return {};
  }
  return call_with_keywords(character_cls, d);
}

// getattr(obj, name) as UTF-8 text; a non-str is the cast TypeError.
bool text_attr(PyObject* obj, const char* name, std::string* out) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(obj, name));
  if (!value) return false;
  if (!PyUnicode_Check(value.get())) return raise_cast_error(value.get(), "str");
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value.get(), &size);
  if (!data) return false;
  // Copied because the UTF-8 buffer belongs to the Python string, which may be freed when `value`
  // goes out of scope.
  out->assign(data, static_cast<std::size_t>(size));
  return true;
}

// The order of the checks decides which error is seen: a word with both a bad priority and an
// unknown word type reports the priority. Attributes are read through getattr, so any object that
// has them is accepted, whatever its class.
std::optional<UserDictWord> read_word(PyObject* obj) {
  PyRef priority_attr = PyRef::steal(PyObject_GetAttrString(obj, "priority"));
  if (!priority_attr) return std::nullopt;
  // Accepts integers and objects with __index__; a float such as 5.0 raises TypeError instead of
  // being truncated.
  PyRef priority = PyRef::steal(PyNumber_Index(priority_attr.get()));
  if (!priority) return std::nullopt;
  int overflow = 0;
  // A value too large for long long returns -1 with `overflow` set and no exception, so 2**70 goes
  // on to the out-of-bounds error below. Only -1 without overflow needs the PyErr_Occurred test,
  // since -1 is also a legal value.
  const long long priority_value = PyLong_AsLongLongAndOverflow(priority.get(), &overflow);
  if (priority_value == -1 && !overflow && PyErr_Occurred()) return std::nullopt;
  // Negative values are ruled out before the cast, which would turn -1 into 2^64 - 1.
  const std::optional<UserDictWordPriority> checked =
      overflow || priority_value < 0
          ? std::nullopt
          : UserDictWordPriority::of(static_cast<std::uint64_t>(priority_value));
  if (!checked) {
    // The number is printed by Python because it may not fit any C++ integer; 2**70 appears in the
    // message with all its digits.
    PyRef decimal = PyRef::steal(PyObject_Str(priority.get()));
    if (!decimal) return std::nullopt;
    raise_error(Error(
        errors::InvalidWord{invalid_word::PriorityOutOfBounds{true, str_text(decimal.get())}}));
    return std::nullopt;
  }
  std::string word_type_text;
  if (!text_attr(obj, "word_type", &word_type_text)) return std::nullopt;
  const std::optional<UserDictWordType> word_type = parse_word_type(word_type_text);
  if (!word_type) {
    raise_value_error(unknown_word_type_message(word_type_text));
    return std::nullopt;
  }
  std::string surface;
  if (!text_attr(obj, "surface", &surface)) return std::nullopt;
  std::string pronunciation;
  if (!text_attr(obj, "pronunciation", &pronunciation)) return std::nullopt;
  PyRef accent_attr = PyRef::steal(PyObject_GetAttrString(obj, "accent_type"));
  if (!accent_attr) return std::nullopt;
  PyRef accent = PyRef::steal(PyNumber_Index(accent_attr.get()));
  if (!accent) return std::nullopt;
  // A negative value or one above 2^64 - 1 raises OverflowError here. The largest legal value
  // equals the failure value, so the pending exception tells them apart.
  const unsigned long long accent_type = PyLong_AsUnsignedLongLong(accent.get());
  if (accent_type == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  // Checks on the word's content are left to the core, and its error is raised as the Python class
  // of its kind.
  Result<UserDictWord> word =
      new_user_dict_word(surface, std::move(pronunciation), accent_type, *word_type, *checked);
  if (!word) {
    raise_error(word.error());
    return std::nullopt;
  }
  return std::move(*word);
}

}  // namespace

PyObject* character_metas_to_python(const std::vector<CharacterMeta>& metas) {
  // Both classes are looked up once per call and lent to each conversion, so an empty `metas`
  // still needs the package to be importable.
  PyRef character_cls = module_attr("quorlith_core", "CharacterMeta");
  if (!character_cls) return nullptr;
  PyRef style_cls = module_attr("quorlith_core", "StyleMeta");
  if (!style_cls) return nullptr;
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(metas.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < metas.size(); ++i) {
    PyRef meta = character_meta_to_python(metas[i], character_cls.get(), style_cls.get());
    if (!meta) return nullptr;
    // The list takes over the reference. If a later item fails, freeing the list also frees the
    // items already stored.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), meta.release());
  }
  return list.release();
}

// Adds one entry to the caller's `dict`, keyed by the UUID object; an equal key already there gets
// the new value. On failure the dict keeps the entries it had.
bool user_dict_word_to_python(PyObject* dict, const Uuid& id, const UserDictWord& word) {
  PyRef word_cls = module_attr("quorlith_core", "UserDictWord");
  if (!word_cls) return false;
  PyRef kwargs = PyRef::steal(PyDict_New());
  if (!kwargs) return false;
  PyObject* d = kwargs.get();
  const bool ok = set_item(d, "surface", text_to_python(word.surface)) &&
                  set_item(d, "pronunciation", text_to_python(word.pronunciation)) &&
                  set_item(d, "accent_type", PyLong_FromUnsignedLongLong(word.accent_type)) &&
                  set_item(d, "word_type", text_to_python(word_type_name(word.word_type))) &&
                  set_item(d, "priority", PyLong_FromLong(word.priority.value()));
  if (!ok) return false;
  PyRef object = call_with_keywords(word_cls.get(), d);
  if (!object) return false;
  PyRef key = PyRef::steal(uuid_to_python(id));
  // PyDict_SetItem takes its own references, so `key` and `object` are not released to it.
  return key && PyDict_SetItem(dict, key.get(), object.get()) == 0;
}

std::optional<UserDictWord> user_dict_word_from_py(PyObject* obj) {
  std::optional<UserDictWord> word = read_word(obj);
  // Only a TypeError is rewritten: a surface of None gives "argument 'word': 'NoneType' object
  // cannot be cast as 'str'", while the ValueError for an unknown word type passes unchanged.
  if (!word) prefix_argument_error("word");
  return word;
}

PyObject* supported_devices_to_py(const SupportedDevices& devices) {
  // Exactly these three fields: a new one must be added here too.
  const auto& [cpu, cuda, dml] = devices;
  PyRef cls = module_attr("quorlith_core", "SupportedDevices");
  if (!cls) return nullptr;
  PyRef kwargs = PyRef::steal(PyDict_New());
  if (!kwargs) return nullptr;
  PyObject* d = kwargs.get();
  const bool ok =
      set_item(d, "cpu", bool_to_python(cpu)) && set_item(d, "cuda", bool_to_python(cuda)) &&
      set_item(d, "dml", bool_to_python(dml)) && set_item(d, "_reserved", new_reserved_fields());
  if (!ok) return nullptr;
  // If the constructor fails, the PyRef is empty and release() gives the null that signals the
  // error.
  return call_with_keywords(cls.get(), d).release();
}

}  // namespace quorlith::python

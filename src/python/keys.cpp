/*
 * Rewrites dict keys between snake_case and camelCase and builds Python objects from dicts. Both
 * case conversions rest on one word splitter, so they agree on where a word begins and differ only
 * in how they join the words. The dict functions apply them to top-level keys alone and leave
 * nested values untouched. Failures of Python calls come back as an empty PyRef or false with the
 * exception set, while a key missing from take_present is a broken invariant and leaves as a C++
 * exception. All of it needs the GIL.
 */
#include "python/keys.h"

#include <vector>

#include "base/error.h"
#include "python/exceptions.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_alnum(char c) {
  // Bytes of non-ASCII characters count as letters without case.
  return is_lower(c) || is_upper(c) || (c >= '0' && c <= '9') || (c & 0x80) != 0;
}
char lower(char c) {
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// The views point into `key`, so they are valid only as long as its characters are. "ABCDef" is
// cut when j is at 'D': the mode is Upper and 'e' follows, so "ABC" is pushed and "Def" starts at
// 'D'.
std::vector<std::string_view> split_words(std::string_view key) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < key.size()) {
    while (i < key.size() && !is_alnum(key[i])) ++i;
    std::size_t end = i;
    while (end < key.size() && is_alnum(key[end])) ++end;
    // One run of letters and digits; split it by case.
    enum class Mode { Boundary, Lower, Upper } mode = Mode::Boundary;
    std::size_t start = i;
    for (std::size_t j = i; j < end; ++j) {
      const char c = key[j];
      if (j + 1 == end) break;
      const char next = key[j + 1];
      // A digit or non-ASCII byte inherits the mode before it, so in "a1B" the '1' still counts as
      // lower case and the cut falls after it, giving "a1" and "B".
      const Mode next_mode = is_lower(c) ? Mode::Lower : is_upper(c) ? Mode::Upper : mode;
      if (next_mode == Mode::Lower && is_upper(next)) {
        words.push_back(key.substr(start, j + 1 - start));
        start = j + 1;
        mode = Mode::Boundary;
      } else if (mode == Mode::Upper && is_upper(c) && is_lower(next)) {
        words.push_back(key.substr(start, j - start));
        // The capital at j opens the new word. Mode Upper implies an earlier capital since
        // `start`, so the word pushed is never empty.
        start = j;
        mode = Mode::Boundary;
      } else {
        mode = next_mode;
      }
    }
    // Trailing separators leave an empty run with start equal to end, which must not become a
    // word.
    if (start < end) words.push_back(key.substr(start, end - start));
    i = end;
  }
  return words;
}

PyRef unicode(std::string_view text) {
  return PyRef::steal(text_to_python(text));
}

bool utf8(PyObject* text, std::string_view* out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (!data) return false;
  *out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

}  // namespace

std::string to_camel_case(std::string_view key) {
  std::string out;
  bool first = true;
  for (std::string_view word : split_words(key)) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      // The rest of each word is lowered too, so "ABCDef" becomes "abcDef".
      out.push_back(i == 0 && !first ? upper(word[i]) : lower(word[i]));
    }
    first = false;
  }
  return out;
}

std::string to_snake_case(std::string_view key) {
  std::string out;
  for (std::string_view word : split_words(key)) {
    if (!out.empty()) out.push_back('_');
    for (char c : word) out.push_back(lower(c));
  }
  return out;
}

PyRef camel_case_keys(PyObject* dict, std::initializer_list<std::string_view> keep) {
  PyRef out = PyRef::steal(PyDict_New());
  if (!out) return {};
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // PyDict_Next lends its key and value, and `dict` must not change size during the walk; the
  // entries go into `out` instead.
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      raise_cast_error(key, "str");
      return {};
    }
    std::string_view text;
    if (!utf8(key, &text)) return {};
    bool kept = false;
    for (std::string_view k : keep) kept = kept || k == text;
    PyRef new_key = kept ? PyRef::borrow(key) : unicode(to_camel_case(text));
    if (!new_key || PyDict_SetItem(out.get(), new_key.get(), value) < 0) return {};
  }
  return out;
}

bool snake_case_keys(PyObject* dict) {
  // The loop adds and deletes entries, so it walks a snapshot of the keys. The list also keeps
  // each key alive, and with it the text that `text` points into, after the dict has dropped it.
  PyRef keys = PyRef::steal(PyDict_Keys(dict));
  if (!keys) return false;
  const Py_ssize_t n = PyList_Size(keys.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* key = PyList_GetItem(keys.get(), i);
    std::string_view text;
    if (!PyUnicode_Check(key)) {
      raise_cast_error(key, "str");
      return false;
    }
    if (!utf8(key, &text)) return false;
    const std::string snake = to_snake_case(text);
    if (snake == text) continue;
    // If the snake_case name is already present, its value is overwritten: {"fooBar": 1,
    // "foo_bar": 2} ends as {"foo_bar": 1}.
    PyRef value = take_present(dict, std::string(text).c_str());
    PyRef new_key = unicode(snake);
    if (!new_key || PyDict_SetItem(dict, new_key.get(), value.get()) < 0) return false;
    if (PyDict_DelItem(dict, key) < 0) return false;
  }
  return true;
}

PyRef call_with_keywords(PyObject* cls, PyObject* dict) {
  // PyObject_Call requires a tuple even when there are no positional arguments.
  PyRef args = PyRef::steal(PyTuple_New(0));
  if (!args) return {};
  return PyRef::steal(PyObject_Call(cls, args.get(), dict));
}

PyRef records_from_dicts(PyObject* list, PyObject* cls) {
  if (!PyList_Check(list)) {
    raise_cast_error(list, "list");
    return {};
  }
  const Py_ssize_t n = PyList_Size(list);
  PyRef out = PyRef::steal(PyList_New(n));
  if (!out) return {};
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GetItem(list, i);
    if (!PyDict_Check(item)) {
      raise_cast_error(item, "dict");
      return {};
    }
    PyRef record = call_with_keywords(cls, item);
    if (!record) return {};
    // PyList_SetItem takes over the reference, hence the release. An early return above frees a
    // list whose remaining slots are still null, which lists allow.
    PyList_SetItem(out.get(), i, record.release());
  }
  return out;
}

PyRef module_attr(const char* module, const char* name) {
  PyRef m = PyRef::steal(PyImport_ImportModule(module));
  if (!m) return {};
  return PyRef::steal(PyObject_GetAttrString(m.get(), name));
}

PyRef dataclass_asdict(PyObject* obj) {
  PyRef asdict = module_attr("dataclasses", "asdict");
  if (!asdict) return {};
  PyRef dict = PyRef::steal(PyObject_CallFunctionObjArgs(asdict.get(), obj, nullptr));
  if (dict && !PyDict_Check(dict.get())) {
    raise_cast_error(dict.get(), "dict");
    return {};
  }
  return dict;
}

PyRef take_present(PyObject* dict, const char* key) {
  PyObject* value = PyDict_GetItemString(dict, key);
  // Throws, so callers use the result without testing it.
  if (!value) internal_error("should be present");
  return PyRef::borrow(value);
}

}  // namespace quorlith::python

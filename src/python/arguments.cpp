/*
 * Distributes the arguments of a call over one slot per parameter, positional names first and
 * keyword-only names after them. Both entry points take the same steps: clear the slots, refuse
 * surplus positionals, copy the positionals, place keywords by name, then report required
 * positionals still empty. The order matters, because a filled slot reveals a duplicate and an
 * empty one an absent argument. ParsedArguments supplies the slots from its own fixed storage.
 */
#include "python/arguments.h"

#include <string>
#include <vector>

#include "base/error.h"
#include "python/py_ref.h"

namespace quorlith::python {
namespace {

// Gives "Class.method()" for members and "function()" otherwise, the opening of each TypeError
// text built here.
std::string callable_name(const Signature& s) {
  std::string name;
  if (s.class_name != nullptr) name = std::string(s.class_name) + ".";
  return name + s.name + "()";
}

bool too_many_positional(const Signature& s, std::size_t given) {
  const std::size_t most = s.positional.size();
  std::string takes;
  // With 1 required of 2 positionals and 3 given, the text reads "takes from 1 to 2 positional
  // arguments but 3 were given". Keywords are not part of that count.
  if (s.required != most) {
    takes = "from " + std::to_string(s.required) + " to " + std::to_string(most) +
            " positional arguments";
  } else {
    // Members of the classes always say "arguments" ("takes 1 positional arguments");
    // module functions keep the interpreter's singular.
    const bool singular = most == 1 && s.class_name == nullptr;
    takes = std::to_string(most) + (singular ? " positional argument" : " positional arguments");
  }
  const std::string message = callable_name(s) + " takes " + takes + " but " +
                              std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

// Must run after the keywords are stored, since a required parameter may be passed by name.
// Optional and keyword-only slots are not checked; they stay null for the caller to interpret.
bool missing_positional(const Signature& s, std::span<PyObject*> values) {
  std::vector<const char*> missing;
  for (std::size_t i = 0; i < s.required; ++i) {
    if (values[i] == nullptr) missing.push_back(s.positional[i]);
  }
  if (missing.empty()) return true;
  // 'a', 'a' and 'b', 'a', 'b' and 'c'
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0)
      names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
    names += std::string("'") + missing[i] + "'";
  }
  const std::string message = callable_name(s) + " missing " + std::to_string(missing.size()) +
                              " required positional " +
                              (missing.size() == 1 ? "argument: " : "arguments: ") + names;
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

// The index of the parameter named `key`, or -1.
Py_ssize_t parameter_index(const Signature& s, PyObject* key) {
  if (!PyUnicode_Check(key)) return -1;
  std::size_t index = 0;
  for (const char* name : s.positional) {
    if (PyUnicode_CompareWithASCIIString(key, name) == 0) return static_cast<Py_ssize_t>(index);
    ++index;
  }
  // The index runs on from the first loop, so with two positional names the first keyword-only
  // name has slot 2.
  for (const char* name : s.keyword_only) {
    if (PyUnicode_CompareWithASCIIString(key, name) == 0) return static_cast<Py_ssize_t>(index);
    ++index;
  }
  return -1;
}

bool store_keyword(const Signature& s, PyObject* key, PyObject* value,
                   std::span<PyObject*> values) {
  const Py_ssize_t index = parameter_index(s, key);
  const std::string name = callable_name(s);
  if (index < 0) {
    // parameter_index() returns -1 both for a key that is no str and for an unknown name, so the
    // two are told apart here.
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "%s keywords must be strings", name.c_str());
    } else {
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", name.c_str(),
                   key);
    }
    return false;
  }
  // Catches a parameter given both by position and by name. An explicit None is a non-null pointer
  // and therefore counts as given.
  if (values[static_cast<std::size_t>(index)] != nullptr) {
    PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%U'", name.c_str(), key);
    return false;
  }
  values[static_cast<std::size_t>(index)] = value;
  return true;
}

bool begin(const Signature& s, std::size_t nargs, std::span<PyObject*> values) {
  if (values.size() != s.size()) internal_error("argument list of the wrong size");
  // Clearing comes before any copying because null means absent; a leftover pointer would look
  // like a duplicate or hide a missing argument.
  for (PyObject*& v : values) v = nullptr;
  if (nargs > s.positional.size()) return too_many_positional(s, nargs);
  return true;
}

}  // namespace

bool parse_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<PyObject*> values) {
  // METH_FASTCALL receives the bare count (no vectorcall offset flag).
  const auto positional = static_cast<std::size_t>(nargs);
  if (!begin(signature, positional, values)) return false;
  for (std::size_t i = 0; i < positional; ++i) values[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t count = PyTuple_Size(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* key = PyTuple_GetItem(kwnames, i);
      if (key == nullptr) return false;
      // Keyword values follow the positionals in the same array, in the order of kwnames: with two
      // positionals, the first keyword's value is args[2].
      if (!store_keyword(signature, key, args[positional + static_cast<std::size_t>(i)], values)) {
        return false;
      }
    }
  }
  return missing_positional(signature, values);
}

bool parse_tuple_and_dict(const Signature& signature, PyObject* args, PyObject* kwargs,
                          std::span<PyObject*> values) {
  const Py_ssize_t count = args != nullptr ? PyTuple_Size(args) : 0;
  if (count < 0) return false;
  if (!begin(signature, static_cast<std::size_t>(count), values)) return false;
  for (Py_ssize_t i = 0; i < count; ++i) {
    // The tuple and dict calls give borrowed references and no slot takes ownership, so the values
    // are usable only while the caller keeps the containers' contents alive.
    values[static_cast<std::size_t>(i)] = PyTuple_GetItem(args, i);
  }
  if (kwargs != nullptr) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (!store_keyword(signature, key, value, values)) return false;
    }
  }
  return missing_positional(signature, values);
}

// Hands out only the first size_ slots. The storage is reused, so a second parse overwrites the
// earlier results.
std::span<PyObject*> ParsedArguments::room(const Signature& signature) {
  if (signature.size() > kMostParameters) internal_error("too many parameters");
  size_ = signature.size();
  return std::span<PyObject*>(values_).first(size_);
}

bool ParsedArguments::parse(const Signature& signature, const FastArgs& call) {
  return parse_fastcall(signature, call, room(signature));
}

bool ParsedArguments::parse(const Signature& signature, PyObject* args, PyObject* kwargs) {
  return parse_tuple_and_dict(signature, args, kwargs, room(signature));
}

}  // namespace quorlith::python

#pragma once

// Argument lists parsed the way the interpreter parses a Python function's:
// positional parameters may also be given by keyword; a missing required argument,
// an unexpected keyword, a value given twice or too many positional arguments
// raise TypeError in the interpreter's wording, naming the callable as
// "name()" or, for a method, "Class.name()".
//
//   static constexpr const char* kParams[] = {"audio_query", "enable_interrogative_upspeak"};
//   static constexpr Signature kSignature{"audio_query_frame_length", nullptr, kParams, 2};
//   PyObject* values[2];
//   if (!parse_fastcall(kSignature, call, values)) return nullptr;
//
// `values` receives borrowed references in parameter order (the positional ones,
// then the keyword-only ones); an optional parameter that was not given is null.

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>

namespace quorlith::python {

// The arguments of a call with the fast calling convention with keywords: `nargs`
// positional values, then one value per name in the tuple `kwnames` (or none).
struct FastArgs {
  PyObject* const* args;
  Py_ssize_t nargs;
  PyObject* kwnames;
};

struct Signature {
  const char* name;        // "add_word", "__new__", "audio_query_frame_length"
  const char* class_name;  // "UserDict" for a method, nullptr for a function
  std::span<const char* const> positional;
  std::size_t required;                            // the first `required` positional parameters
  std::span<const char* const> keyword_only = {};  // all optional

  std::size_t size() const { return positional.size() + keyword_only.size(); }
};

// METH_FASTCALL | METH_KEYWORDS arguments.
bool parse_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<PyObject*> values);
inline bool parse_fastcall(const Signature& signature, const FastArgs& call,
                           std::span<PyObject*> values) {
  return parse_fastcall(signature, call.args, call.nargs, call.kwnames, values);
}

// A tuple and an optional dict (tp_new, tp_init, tp_call).
bool parse_tuple_and_dict(const Signature& signature, PyObject* args, PyObject* kwargs,
                          std::span<PyObject*> values);

// The parameters of `__exit__` and `__aexit__`, required and ignored.
inline constexpr std::array<const char*, 3> kExitParameters = {"exc_type", "exc_value",
                                                               "traceback"};

// The values of one call, parsed against a signature of at most kMostParameters
// parameters; borrowed, in parameter order, null for an optional one not given.
class ParsedArguments {
 public:
  static constexpr std::size_t kMostParameters = 5;

  bool parse(const Signature& signature, const FastArgs& call);
  bool parse(const Signature& signature, PyObject* args, PyObject* kwargs);
  std::span<PyObject* const> values() const { return {values_.data(), size_}; }

 private:
  std::span<PyObject*> room(const Signature& signature);

  std::array<PyObject*, kMostParameters> values_{};
  std::size_t size_ = 0;
};

}  // namespace quorlith::python

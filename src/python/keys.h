#pragma once

// Key names between the data classes (snake_case attributes) and the core records
// (camelCase scale and output keys), and the steps that turn dicts into objects of the
// package's classes. Only AudioQuery and FrameAudioQuery convert their top-level keys.

#include <initializer_list>
#include <string>
#include <string_view>

#include "python/py_ref.h"

namespace quorlith::python {

// Words split at every character that is neither a letter nor a digit, between a
// lower-case letter and an upper-case one, and before the last capital of a run that
// a lower-case letter follows ("ABCDef": "ABC", "Def"). Digits stay in their word.
std::string to_camel_case(std::string_view key);  // "output_sampling_rate": "outputSamplingRate"
std::string to_snake_case(std::string_view key);  // "outputSamplingRate": "output_sampling_rate"

// A new dict of the entries of `dict` in order, each key camelCased unless listed in
// `keep` (a later equal key replaces an earlier value). A key that is not a `str`
// raises the cast TypeError.
PyRef camel_case_keys(PyObject* dict, std::initializer_list<std::string_view> keep);

// Every top-level key of `dict` in snake_case, in place: a converted key moves to the
// end, keys already in snake_case stay where they are.
bool snake_case_keys(PyObject* dict);

// `cls(**d)` for each dict d of `list`, as a new list.
PyRef records_from_dicts(PyObject* list, PyObject* cls);
// `cls(**dict)`.
PyRef call_with_keywords(PyObject* cls, PyObject* dict);

// dataclasses.asdict(obj); must give a dict.
PyRef dataclass_asdict(PyObject* obj);
// `getattr(module, name)` after importing the module by name.
PyRef module_attr(const char* module, const char* name);

// dict[key] as a new reference, or a broken internal invariant "should be present".
PyRef take_present(PyObject* dict, const char* key);

}  // namespace quorlith::python

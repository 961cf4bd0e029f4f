#pragma once

// Audio queries, accent phrases and moras between the package's data classes and the
// core records. Reading checks each field's type and value (not the rules that join
// fields: that is validation); writing builds new objects of the package's classes.
// Readers return false with the Python error set; writers return null on failure.

#include <vector>

#include "engine/talk/audio_query.h"
#include "python/py_ref.h"

namespace quorlith::python {

// The argument `audio_query`: a data-class instance, flattened with dataclasses.asdict
// and its top-level keys camelCased. A field that cannot be read raises
// InvalidQueryError "不正なAudioQueryです" caused by the reader's error.
bool audio_query_from_py(PyObject* obj, AudioQuery* out);
// The argument `accent_phrases`: a list of data-class instances.
bool accent_phrases_from_py(PyObject* obj, std::vector<AccentPhrase>* out);
// One data-class instance ("不正なアクセント句です"); the failure of asdict itself is
// raised as it is, without an argument name.
bool accent_phrase_from_py(PyObject* obj, AccentPhrase* out);

// The generic reader for one record, without any wrapping.
bool read_audio_query(PyObject* value, AudioQuery* out);
bool read_accent_phrase(PyObject* value, AccentPhrase* out);
bool read_mora(PyObject* value, Mora* out);

// New objects of quorlith_core.AudioQuery / a list of quorlith_core.AccentPhrase.
PyObject* audio_query_to_python(const AudioQuery& query);
PyObject* accent_phrases_to_python(const std::vector<AccentPhrase>& phrases);

// The dict forms, keyed by the core's names.
PyRef accent_phrase_to_python(const AccentPhrase& phrase);
PyRef mora_to_python(const Mora& mora);

}  // namespace quorlith::python

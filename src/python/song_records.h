#pragma once

// Scores, notes and frame-level singing queries between the package's data classes and
// the core records. Readers return false with the Python error set; the writer returns
// null on failure.

#include "engine/song/score.h"
#include "python/py_ref.h"

namespace quorlith::python {

// The argument `frame_audio_query`: a data-class instance, flattened with
// dataclasses.asdict and its top-level keys camelCased. A field that cannot be read
// raises InvalidQueryError "不正なFrameAudioQueryです" caused by the reader's error.
bool frame_audio_query_from_py(PyObject* obj, FrameAudioQuery* out);
// The argument `score` ("不正な楽譜です").
bool score_from_py(PyObject* obj, Score* out);

// One value (mapping, sequence or object), the reader's error unwrapped.
bool note_from_py(PyObject* value, Note* out);
bool frame_phoneme_from_py(PyObject* value, FramePhoneme* out);

// A new quorlith_core.FrameAudioQuery.
PyObject* frame_audio_query_to_python(const FrameAudioQuery& query);

}  // namespace quorlith::python

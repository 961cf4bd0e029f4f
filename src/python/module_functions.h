#pragma once

// The fifteen module-level functions, added at start-up in this order:
// _audio_query_from_accent_phrases, _audio_query_from_json, _audio_query_to_json,
// audio_query_frame_length, _validate_audio_query, _validate_accent_phrase,
// _validate_mora, _validate_user_dict_word, _validate_score, _validate_note,
// _validate_frame_audio_query, _validate_frame_phoneme, _to_zenkaku,
// wav_from_s16le, ensure_compatible.
//
// Each is a static PyMethodDef (METH_FASTCALL | METH_KEYWORDS, the doc holding only
// the text signature "name(params)\n--\n\n") added with add_function (module_attrs.h).

#include <Python.h>

namespace quorlith::python {

// Start-up step 5. False with a Python exception set.
bool add_module_functions(PyObject* module);

}  // namespace quorlith::python

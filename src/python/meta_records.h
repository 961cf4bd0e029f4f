#pragma once

// Speaker metadata, user dictionary words and the supported-devices report between the
// core and the package's data classes (CharacterMeta, StyleMeta, UserDictWord,
// SupportedDevices), which are called with keyword arguments.

#include <optional>
#include <vector>

#include "base/uuid.h"
#include "core/infer/runtimes/devices.h"
#include "core/metas.h"
#include "engine/talk/user_dict/word.h"
#include "python/py_ref.h"

namespace quorlith::python {

// A new list of quorlith_core.CharacterMeta, styles as StyleMeta objects.
PyObject* character_metas_to_python(const std::vector<CharacterMeta>& metas);

// Stores UserDictWord(...) of the word in `dict` under uuid.UUID(int=id).
bool user_dict_word_to_python(PyObject* dict, const Uuid& id, const UserDictWord& word);

// Reads the attributes of a UserDictWord-like object (argument `word`) in the order
// priority, word_type, surface, pronunciation, accent_type, and builds the checked
// word. A priority outside 0..10 raises InvalidWordError, an unknown word type
// ValueError, the core's checks InvalidWordError.
std::optional<UserDictWord> user_dict_word_from_py(PyObject* obj);

// quorlith_core.SupportedDevices(cpu=, cuda=, dml=, _reserved=_ReservedFields).
PyObject* supported_devices_to_py(const SupportedDevices& devices);

}  // namespace quorlith::python

/*
 * Builds the Python object around an opened voice model file and its repr. The id and metas are
 * converted once, at wrapping, and the repr reads those stored objects, while its debug text comes
 * from the closable cell.
 */
#include "python/voice_model_file_members.h"

#include "python/args.h"

namespace quorlith::python {

PyObject* wrap_voice_model_file(PyTypeObject* type, std::shared_ptr<const VoiceModelFile> file) {
  const VoiceModelHeader& header = *file->header();
  PyRef id = PyRef::steal(uuid_to_python(header.id.value));
  if (!id) return nullptr;
  PyRef metas = PyRef::steal(character_metas_to_python(header.metas));
  if (!metas) return nullptr;
  // Last of the steps that can fail on conversion, since the move leaves `file` null.
  auto cell = std::make_shared<VoiceModelFileCell>(std::move(file), kVoiceModelFileClassName);
  return new_instance<VoiceModelFileObject>(
      type, VoiceModelFileObject{std::move(cell), std::move(id), std::move(metas)});
}

PyObject* voice_model_file_repr(Flavour flavour, const VoiceModelFileObject& file) {
  const std::string debug = file.cell->debug(
      flavour, [](const std::shared_ptr<const VoiceModelFile>& open) { return debug_text(*open); });
  // The "> " ends the native part; the fields follow it, and the final ">" closes the whole.
  PyRef head = class_repr(flavour_name(flavour), kVoiceModelFileClassName, debug, "> ");
  if (!head) return nullptr;
  PyRef fields = voice_model_file_repr_fields(file.id.get(), file.metas.get());
  if (!fields) return nullptr;
  PyRef joined = PyRef::steal(PyUnicode_Concat(head.get(), fields.get()));
  if (!joined) return nullptr;
  PyRef end = PyRef::steal(PyUnicode_FromString(">"));
  if (!end) return nullptr;
  return PyUnicode_Concat(joined.get(), end.get());
}

}  // namespace quorlith::python

/*
 * Loads a model as a check, a read and an insert. A skipped load and an abandoned one both return
 * success, so success alone does not prove that this call inserted anything.
 */
#include "synthesizer/load_into_synthesizer.h"

#include <memory>
#include <variant>

#include "core/load_voice_model.h"
#include "core/voice_model_error.h"

namespace quorlith {

Result<void> load_voice_model_body(const std::shared_ptr<SynthesizerShared>& synthesizer,
                                   const VoiceModelFile& model, OnExistingVoiceModelId on_existing,
                                   const asyncs::CancelToken& cancel) {
  const SharedVoiceModelHeader& header = model.header();
  // This only spares the reading. The id may be registered by another load meanwhile, so the
  // insert gets `on_existing` too and decides again.
  if (on_existing == OnExistingVoiceModelId::Skip &&
      synthesizer->status.is_loaded_model(header->id)) {
    return ok();
  }
  QL_TRY_ASSIGN(VoiceModelBytes model_bytes, load_model_blobs(model));
  if (cancel.cancelled()) return ok();
  // The insert step holds its own references; the bytes are freed when it returns.
  std::shared_ptr<SynthesizerShared> owner = synthesizer;
  SharedLoadedModelHeader loaded_header = header;
  return owner->status.insert_loaded_model(loaded_header, model_bytes, on_existing);
}

}  // namespace quorlith

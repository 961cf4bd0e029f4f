#pragma once

// Loading an opened voice model file into a synthesizer's registry.
//
//   QL_TRY(load_voice_model_body(synthesizer, *file, OnExistingVoiceModelId::Skip));
//   QL_TRY(load_voice_model<asyncs::BlockingThreadPool>(s, file, on_existing).wait());
//
// The entries are read first (core/load_voice_model.h), with the registry lock not
// held; the SKIP check comes before the reading, the insert after it. The file is
// only borrowed; it stays open and usable whatever happens.

#include <memory>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "core/status/loaded_models.h"
#include "core/voice_model_file.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

// A load whose `cancel` reads cancelled once the entries are read inserts nothing (its
// task was abandoned: nobody takes the outcome); once the insert has begun it ends.
Result<void> load_voice_model_body(const std::shared_ptr<SynthesizerShared>& synthesizer,
                                   const VoiceModelFile& model, OnExistingVoiceModelId on_existing,
                                   const asyncs::CancelToken& cancel = {});

// In an execution flavour: on the calling thread for SingleTasked (the result itself),
// as a job on the shared pool for BlockingThreadPool (a Task). The job keeps the
// synthesizer and the file alive until the load has ended.
template <class Flavour>
auto load_voice_model(std::shared_ptr<SynthesizerShared> synthesizer,
                      std::shared_ptr<const VoiceModelFile> model,
                      OnExistingVoiceModelId on_existing) {
  return Flavour::run([synthesizer = std::move(synthesizer), model = std::move(model),
                       on_existing](const asyncs::CancelToken& cancel) -> Result<void> {
    return load_voice_model_body(synthesizer, *model, on_existing, cancel);
  });
}

}  // namespace quorlith

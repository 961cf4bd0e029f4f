#pragma once

// Opening a voice model file and loading it into a synthesizer in an execution flavour:
// on the calling thread for SingleTasked (the result itself), as a job on the shared
// pool for BlockingThreadPool (a Task). Each job owns what it needs.
//
//   auto opened = open_voice_model_file<asyncs::BlockingThreadPool>(path);
//   QL_TRY_ASSIGN(std::shared_ptr<const VoiceModelFile> file, opened.wait());
//   QL_TRY(load_voice_model<asyncs::BlockingThreadPool>(s, file, on_existing).wait());

#include <memory>
#include <string>

#include "asyncs/flavour.h"
#include "core/load_voice_model.h"
#include "core/voice_model_file.h"
#include "result.h"

namespace quorlith {

template <class Flavour>
auto open_voice_model_file(std::string path) {
  return Flavour::run([path = std::move(path)]() -> Result<std::shared_ptr<const VoiceModelFile>> {
    QL_TRY_ASSIGN(std::unique_ptr<VoiceModelFile> file, VoiceModelFile::open(path));
    return std::shared_ptr<const VoiceModelFile>(std::move(file));
  });
}

// The job keeps the synthesizer and the file alive until the load has ended.
template <class Flavour>
auto load_voice_model(std::shared_ptr<SynthesizerShared> synthesizer,
                      std::shared_ptr<const VoiceModelFile> model,
                      OnExistingVoiceModelId on_existing) {
  return Flavour::run([synthesizer = std::move(synthesizer), model = std::move(model),
                       on_existing]() -> Result<void> {
    return load_voice_model_body(synthesizer, *model, on_existing);
  });
}

}  // namespace quorlith

#pragma once

// Opening a voice model file in an execution flavour: on the calling thread for
// SingleTasked (the result itself), as a job on the shared pool for BlockingThreadPool
// (a Task). The job owns what it needs. Loading it in a flavour is
// load_into_synthesizer.h.
//
//   auto opened = open_voice_model_file<asyncs::BlockingThreadPool>(path);
//   QL_TRY_ASSIGN(std::shared_ptr<const VoiceModelFile> file, opened.wait());

#include <memory>
#include <string>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "core/voice_model_file.h"

namespace quorlith {

template <class Flavour>
auto open_voice_model_file(std::string path) {
  return Flavour::run([path = std::move(path)]() -> Result<std::shared_ptr<const VoiceModelFile>> {
    QL_TRY_ASSIGN(std::unique_ptr<VoiceModelFile> file, VoiceModelFile::open(path));
    return std::shared_ptr<const VoiceModelFile>(std::move(file));
  });
}

}  // namespace quorlith

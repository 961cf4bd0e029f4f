#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/ids.h"
#include "core/metas.h"

namespace quorlith {

// What the registry takes from a voice model's header: the model id (the
// manifest's `id`), the path the file was opened from, and its speakers in file
// order. Shared read-only.
struct LoadedModelHeader {
  VoiceModelId id;
  std::string path;
  std::vector<CharacterMeta> metas;
};
using SharedLoadedModelHeader = std::shared_ptr<const LoadedModelHeader>;

}  // namespace quorlith

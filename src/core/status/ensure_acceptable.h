#pragma once

#include "base/result.h"
#include "core/status/loaded_models.h"

namespace quorlith {

// Whether a model may join the loaded ones: its id must not be loaded (unless
// `allow_existing_id`, which accepts it at once), and none of its style ids may
// be. Speakers sharing a `speaker_uuid` but differing in name, version or order
// are logged as warnings. Fails with LoadModel (ModelAlreadyLoaded or
// StyleAlreadyLoaded) carrying the model's path. Changes nothing.
Result<void> ensure_acceptable(const LoadedModels& loaded, const LoadedModelHeader& header,
                               bool allow_existing_id);

}  // namespace quorlith

/*
 * Hashes model ids by their raw bytes and implements the store-or-replace step of the model map.
 */
#include "core/status/loaded_models.h"

#include <string_view>

namespace quorlith {

std::size_t VoiceModelIdHash::operator()(const VoiceModelId& id) const {
  const auto& bytes = id.value.bytes();
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<LoadedModel> LoadedModels::insert_or_replace(VoiceModelId id, LoadedModel model) {
  if (LoadedModel* loaded = models_.find(id)) {
    // The swap leaves the old model in the parameter, so it goes back to the caller instead of
    // being destroyed here.
    std::swap(*loaded, model);
    return model;
  }
  models_.insert_or_assign(id, std::move(model));
  return std::nullopt;
}

}  // namespace quorlith

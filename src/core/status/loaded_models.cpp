#include "core/status/loaded_models.h"

#include <algorithm>

namespace quorlith {

const LoadedModel* LoadedModels::find(VoiceModelId id) const {
  for (const Entry& entry : entries_) {
    if (entry.first == id) return &entry.second;
  }
  return nullptr;
}

std::optional<LoadedModel> LoadedModels::insert_or_replace(VoiceModelId id, LoadedModel model) {
  for (Entry& entry : entries_) {
    if (entry.first == id) {
      std::optional<LoadedModel> old = std::move(entry.second);
      entry.second = std::move(model);
      return old;
    }
  }
  entries_.emplace_back(id, std::move(model));
  return std::nullopt;
}

std::optional<LoadedModel> LoadedModels::remove(VoiceModelId id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.first == id; });
  if (it == entries_.end()) return std::nullopt;
  std::optional<LoadedModel> removed = std::move(it->second);
  entries_.erase(it);
  return removed;
}

}  // namespace quorlith

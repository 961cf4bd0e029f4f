#pragma once

// The voice models loaded into one synthesizer, in insertion order, each with
// one session cell per operation of every domain it provides.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ids.h"
#include "base/ordered_map.h"
#include "core/infer/domains/inference_domain_map.h"
#include "core/infer/session_cell.h"
#include "core/loaded_model_header.h"
#include "core/metas.h"

namespace quorlith {

// What to do when the id of a model being loaded is loaded already.
enum class OnExistingVoiceModelId : std::uint8_t { Error = 0, Reload = 1, Skip = 2 };

template <class D>
struct DomainEntry {
  SharedStyleIdToInnerVoiceId style_id_to_inner_voice_id;
  std::array<SharedSessionCell, D::kOperationCount> cells;
};
template <class D>
using OptionalDomainEntry = std::optional<DomainEntry<D>>;

struct LoadedModel {
  std::vector<CharacterMeta> metas;
  InferenceDomainMap<OptionalDomainEntry> domains;
};

struct VoiceModelIdHash {
  std::size_t operator()(const VoiceModelId& id) const;
};

// An insertion-ordered map from model id to model. Removal keeps the order of
// the others; replacing a model keeps its place.
class LoadedModels {
 public:
  using Map = OrderedMap<VoiceModelId, LoadedModel, VoiceModelIdHash>;

  const Map& entries() const { return models_; }
  const LoadedModel* find(VoiceModelId id) const { return models_.find(id); }
  bool contains(VoiceModelId id) const { return models_.contains(id); }
  // Appends, or replaces the model in place when the id is present. Returns the
  // model that was replaced, if any, for the caller to release.
  std::optional<LoadedModel> insert_or_replace(VoiceModelId id, LoadedModel model);
  std::optional<LoadedModel> remove(VoiceModelId id) { return models_.erase(id); }

 private:
  Map models_;
};

}  // namespace quorlith

#pragma once

// What a voice model file says about itself: its manifest, its speakers with their
// styles (in the order of the metadata entry) and the path it was opened from. Built
// once at open, read-only afterwards, shared by the opened file and every registry that
// loads the model.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/loaded_model_header.h"
#include "core/manifest.h"
#include "core/metas.h"

namespace quorlith {

// The registry's part (`id`, the manifest's; `path`; `metas`) is the base, so the
// registry holds a reference to this very header.
struct VoiceModelHeader : LoadedModelHeader {
  Manifest manifest;

  // Parses the speaker metadata entry with the schema the manifest's version selects and
  // checks that every style type present has the domains that serve it. Fails with
  // LoadModel / InvalidModelFormat carrying `path`.
  static Result<std::shared_ptr<const VoiceModelHeader>> create(Manifest manifest,
                                                                std::string_view metas_bytes,
                                                                std::string path);
};
using SharedVoiceModelHeader = std::shared_ptr<const VoiceModelHeader>;

// The first style type, walking speakers and styles in order, whose domains the manifest
// does not all provide.
std::optional<StyleType> style_type_without_domain(const Manifest& manifest,
                                                   const std::vector<CharacterMeta>& metas);

// `VoiceModelHeader { manifest: Manifest { … }, metas: [CharacterMeta { … }], path: "…" }`.
std::string debug_text(const VoiceModelHeader& header);

}  // namespace quorlith

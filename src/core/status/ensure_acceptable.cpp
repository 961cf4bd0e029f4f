/*
 * Decides whether a model fits beside the loaded ones by comparing its header with every loaded
 * model's metadata. The id check comes first and can settle the matter alone; after it, speaker
 * differences are only logged, and a shared style id is what refuses the model. It takes no lock
 * itself, so the caller must keep the loaded models from changing during the call, as Status does
 * with its mutex.
 */
#include "core/status/ensure_acceptable.h"

#include <string>

#include "base/debug_text.h"
#include "base/log.h"
#include "core/metas_debug.h"
#include "core/voice_model_error.h"

namespace quorlith {
namespace {

constexpr std::string_view kLogTarget = "quorlith_core::status";

void warn_difference(const std::string& speaker_uuid, const char* key, const std::string& loaded,
                     const std::string& fresh) {
  log::warn(kLogTarget,
            "`" + speaker_uuid + "`: different `" + key + "` (" + loaded + " != " + fresh + ")");
}

void warn_on_differing_speakers(const LoadedModels& loaded, const LoadedModelHeader& header) {
  // Skips the nested scan when its only result, the log lines, would be dropped.
  if (!log::enabled(log::Level::Warn)) return;
  for (const auto& [id, model] : loaded.entries()) {
    for (const CharacterMeta& old : model.metas) {
      for (const CharacterMeta& fresh : header.metas) {
        if (old.speaker_uuid != fresh.speaker_uuid) continue;
        if (old.name != fresh.name) {
          warn_difference(old.speaker_uuid, "name", debug_quote(old.name), debug_quote(fresh.name));
        }
        if (old.version != fresh.version) {
          warn_difference(old.speaker_uuid, "version", debug_text(old.version),
                          debug_text(fresh.version));
        }
        if (old.order != fresh.order) {
          warn_difference(old.speaker_uuid, "order", debug_text(old.order),
                          debug_text(fresh.order));
        }
      }
    }
  }
}

}  // namespace

Result<void> ensure_acceptable(const LoadedModels& loaded, const LoadedModelHeader& header,
                               bool allow_existing_id) {
  if (loaded.contains(header.id)) {
    // Leaves before the scans below, which would otherwise match a reloaded model's styles against
    // its own loaded copy and refuse it.
    if (allow_existing_id) return ok();
    return load_model_error(header.path, load_model::ModelAlreadyLoaded{header.id});
  }
  warn_on_differing_speakers(loaded, header);
  for (const auto& [id, model] : loaded.entries()) {
    for (const CharacterMeta& character : model.metas) {
      for (const StyleMeta& style : character.styles) {
        for (const CharacterMeta& fresh_character : header.metas) {
          for (const StyleMeta& fresh_style : fresh_character.styles) {
            // Only the id counts, not the style type: a loaded talk style 3 bars a new
            // frame_decode style 3.
            if (style.id == fresh_style.id) {
              return load_model_error(header.path, load_model::StyleAlreadyLoaded{style.id});
            }
          }
        }
      }
    }
  }
  return ok();
}

}  // namespace quorlith

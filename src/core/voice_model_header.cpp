/*
 * Builds the shared, read-only header of a voice model from its parsed manifest and the raw
 * speaker metadata. create() parses the metadata, checks its styles against the manifest's
 * domains, and only then allocates and fills the header, so a failure yields an error and no
 * half-built header. Both kinds of failure are reported as InvalidModelFormat, with the metadata
 * entry's name in the cause.
 */
#include "core/voice_model_header.h"

#include <array>

#include "base/debug_text.h"
#include "core/metas_debug.h"
#include "core/metas_json.h"
#include "core/voice_model_error.h"

namespace quorlith {
namespace {

Error invalid_model_format(const std::string& path, Cause cause) {
  return load_model_error(path, load_model::InvalidModelFormat{}, std::move(cause));
}

}  // namespace

std::optional<StyleType> style_type_without_domain(const Manifest& manifest,
                                                   const std::vector<CharacterMeta>& metas) {
  // Indexed by the style type's enum value, so each type is checked against the domains once,
  // however many styles share it.
  std::array<bool, kAllStyleTypes.size()> seen{};
  for (const CharacterMeta& character : metas) {
    for (const StyleMeta& style : character.styles) {
      bool& was_seen = seen[static_cast<std::size_t>(style.type)];
      if (was_seen) continue;
      was_seen = true;
      for (DomainKind domain : kDomainOrder) {
        bool serves = domain_info(domain).style_types->contains(style.type);
        // Every domain that serves the type must be present, not just one: if two serve it and the
        // manifest has only the first, the type is returned.
        if (serves && !manifest.domains[static_cast<std::size_t>(domain)]) return style.type;
      }
    }
  }
  return std::nullopt;
}

Result<std::shared_ptr<const VoiceModelHeader>> VoiceModelHeader::create(
    Manifest manifest, std::string_view metas_bytes, std::string path) {
  // V1 selects the V1 schema; any other manifest version is read with V2.
  MetasSchemaVersion schema = manifest.qlm_format_version == ManifestFormatVersion::V1
                                  ? MetasSchemaVersion::V1
                                  : MetasSchemaVersion::V2;
  CauseOr<std::vector<CharacterMeta>> read = metas_from_json(metas_bytes, schema);
  if (!read) {
    return invalid_model_format(
        path, make_cause(escape_unprintable(manifest.metas_filename) + "が不正です", read.error()));
  }
  std::vector<CharacterMeta> metas = std::move(read).value();
  if (std::optional<StyleType> type = style_type_without_domain(manifest, metas)) {
    return invalid_model_format(path, make_cause(escape_unprintable(manifest.metas_filename) +
                                                 "には`" + std::string(style_type_text(*type)) +
                                                 "`のスタイルが存在しますが、manifest."
                                                 "jsonでの対応がありません"));
  }
  // Filled through a non-const pointer and handed out as const, so holders of the result cannot
  // change it.
  auto header = std::make_shared<VoiceModelHeader>();
  // The id is copied and the checks above are done before the manifest is moved from; the path is
  // moved last, after the errors that need it.
  header->id = manifest.id;
  header->manifest = std::move(manifest);
  header->metas = std::move(metas);
  header->path = std::move(path);
  return std::shared_ptr<const VoiceModelHeader>(std::move(header));
}

// The base's id is not printed as a field of its own, since it is a copy of the manifest's.
std::string debug_text(const VoiceModelHeader& header) {
  std::string out = "VoiceModelHeader { manifest: " + debug_text(header.manifest) + ", metas: [";
  for (std::size_t i = 0; i < header.metas.size(); ++i) {
    out += (i == 0 ? "" : ", ") + debug_text(header.metas[i]);
  }
  return out + "], path: " + debug_quote(header.path) + " }";
}

}  // namespace quorlith

#include "core/voice_model_header.h"

#include <array>

#include "core/metas_debug.h"
#include "debug_text.h"
#include "json/reader.h"
#include "json/record.h"

namespace quorlith {
namespace {

Error invalid_model_format(const std::string& path, Cause cause) {
  return Error::load_model(path, load_model::InvalidModelFormat{}, std::move(cause));
}

// Speaker records of both schema versions. Interim: replaced by the shared metas
// reader once it lands.
bool read_style_type(json::Reader& r, ManifestFormatVersion version, StyleType* out) {
  const std::string_view expected =
      version == ManifestFormatVersion::V1
          ? "one of `talk`, `singing_teacher`, `frame_decode`, `sing`"
          : "one of `talk`, `singing_teacher`, `frame_decode`, `sing`, `streaming_talk`";
  std::string text;
  if (r.peek() == '{') {
    bool has = false;
    if (!r.begin_object() || !r.next_key(&text, &has)) return false;
    bool is_null = false;
    if (!r.colon() || !r.read_null(&is_null)) return false;
    if (!is_null) return r.fail_invalid_type("unit");
    if (!r.end_object()) return false;
  } else if (!r.read_string(&text, "string or map")) {
    return false;
  }
  std::optional<StyleType> type = style_type_from_text(text);
  if (!type || (version == ManifestFormatVersion::V1 && *type == StyleType::StreamingTalk)) {
    return r.fail("unknown variant `" + text + "`, expected " + std::string(expected));
  }
  *out = *type;
  return true;
}

bool read_order(json::Reader& r, std::optional<std::uint32_t>* out) {
  return json::read_optional(r, out, [&](std::uint32_t* v) { return json::read_u32(r, v); });
}

bool read_character(json::Reader& r, ManifestFormatVersion version, CharacterMeta* out) {
  const bool v1 = version == ManifestFormatVersion::V1;
  static constexpr json::Field kStyleFields[] = {
      {"id"}, {"name"}, {"type", json::Presence::Defaulted}, {"order", json::Presence::Defaulted}};
  static constexpr json::Field kCharacterFields[] = {
      {"name"}, {"styles"}, {"version"}, {"speaker_uuid"}, {"order", json::Presence::Defaulted}};
  const json::RecordShape style_shape{
      v1 ? "struct StyleMetaSchemaV1" : "struct StyleMetaSchemaV2",
      v1 ? "struct StyleMetaSchemaV1 with 4 elements" : "struct StyleMetaSchemaV2 with 4 elements",
      kStyleFields};
  const json::RecordShape character_shape{
      v1 ? "struct CharacterMetaSchemaV1" : "struct CharacterMetaSchemaV2",
      v1 ? "struct CharacterMetaSchemaV1 with 5 elements"
         : "struct CharacterMetaSchemaV2 with 5 elements",
      kCharacterFields};
  return json::read_record(r, character_shape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return r.read_string(&out->name);
      case 1:
        return json::read_sequence(r, [&] {
          StyleMeta& style = out->styles.emplace_back();
          return json::read_record(r, style_shape, [&](std::size_t f) {
            switch (f) {
              case 0:
                return json::read_u32(r, &style.id.value);
              case 1:
                return r.read_string(&style.name);
              case 2:
                return read_style_type(r, version, &style.type);
              default:
                return read_order(r, &style.order);
            }
          });
        });
      case 2:
        return r.read_string(&out->version.value);
      case 3:
        return r.read_string(&out->speaker_uuid);
      default:
        return read_order(r, &out->order);
    }
  });
}

// The speaker list of the metadata entry; on a fault, its text.
bool parse_metas(std::string_view text, ManifestFormatVersion version,
                 std::vector<CharacterMeta>* out, std::string* fault) {
  json::Reader r(text);
  bool ok = json::read_sequence(r, [&] {
    CharacterMeta meta;
    bool read = read_character(r, version, &meta);
    if (read) out->push_back(std::move(meta));
    return read;
  });
  if (ok && r.end()) return true;
  *fault = r.fault().text();
  return false;
}

}  // namespace

std::optional<StyleType> style_type_without_domain(const Manifest& manifest,
                                                   const std::vector<CharacterMeta>& metas) {
  std::array<bool, kAllStyleTypes.size()> seen{};
  for (const CharacterMeta& character : metas) {
    for (const StyleMeta& style : character.styles) {
      bool& was_seen = seen[static_cast<std::size_t>(style.type)];
      if (was_seen) continue;
      was_seen = true;
      for (DomainKind domain : kDomainOrder) {
        const DomainInfo& info = domain_info(domain);
        bool serves = false;
        for (StyleType t : info.style_types) serves = serves || t == style.type;
        if (serves && !manifest.domains[static_cast<std::size_t>(domain)]) return style.type;
      }
    }
  }
  return std::nullopt;
}

Result<std::shared_ptr<const VoiceModelHeader>> VoiceModelHeader::create(
    Manifest manifest, std::string_view metas_bytes, std::string path) {
  std::vector<CharacterMeta> metas;
  std::string fault;
  if (!parse_metas(metas_bytes, manifest.qlm_format_version, &metas, &fault)) {
    return invalid_model_format(
        path, make_cause(manifest.metas_filename + "が不正です", make_cause(std::move(fault))));
  }
  if (std::optional<StyleType> type = style_type_without_domain(manifest, metas)) {
    return invalid_model_format(
        path, make_cause(manifest.metas_filename + "には`" + std::string(style_type_text(*type)) +
                         "`のスタイルが存在しますが、manifest."
                         "jsonでの対応がありません"));
  }
  auto header = std::make_shared<VoiceModelHeader>();
  header->manifest = std::move(manifest);
  header->metas = std::move(metas);
  header->path = std::move(path);
  return std::shared_ptr<const VoiceModelHeader>(std::move(header));
}

std::string voice_model_header_debug(const VoiceModelHeader& header) {
  std::string out =
      "VoiceModelHeader { manifest: " + manifest_debug(header.manifest) + ", metas: [";
  for (std::size_t i = 0; i < header.metas.size(); ++i) {
    out += (i == 0 ? "" : ", ") + debug_text(header.metas[i]);
  }
  return out + "], path: " + debug_quote(header.path) + " }";
}

}  // namespace quorlith

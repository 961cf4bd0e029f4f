#pragma once

// Reading the speaker metadata entry of a voice model file: one JSON array of
// characters, each with its styles, in the schema version the manifest names. Version
// 1 knows the style types talk, singing_teacher, frame_decode and sing; version 2 also
// streaming_talk.
//
//   json::Fault fault;
//   std::vector<CharacterMeta> metas;
//   if (!metas_from_json(bytes, MetasSchemaVersion::V2, &metas, &fault)) ... fault.text()

#include <string_view>
#include <vector>

#include "core/metas.h"
#include "json/reader.h"

namespace quorlith {

enum class MetasSchemaVersion : std::uint8_t { V1, V2 };

bool metas_from_json(std::string_view text, MetasSchemaVersion version,
                     std::vector<CharacterMeta>* out, json::Fault* fault);

// Record readers, for documents that embed these records.
bool read_character_meta(json::Reader& r, MetasSchemaVersion version, CharacterMeta* out);
bool read_style_meta(json::Reader& r, MetasSchemaVersion version, StyleMeta* out);

}  // namespace quorlith

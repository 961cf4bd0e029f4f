#pragma once

// Reading the speaker metadata entry of a voice model file: one JSON array of
// characters, each with its styles, in the schema version the manifest names. Version
// 1 knows the style types talk, singing_teacher, frame_decode and sing; version 2 also
// streaming_talk.
//
//   CauseOr<std::vector<CharacterMeta>> metas = metas_from_json(bytes, MetasSchemaVersion::V2);
//   if (!metas) ... metas.error()->message()  // "... at line 1 column 9"

#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/metas.h"
#include "json/reader.h"

namespace quorlith {

enum class MetasSchemaVersion : std::uint8_t { V1, V2 };

CauseOr<std::vector<CharacterMeta>> metas_from_json(std::string_view text,
                                                    MetasSchemaVersion version);

// Record readers, for documents that embed these records.
CauseOr<CharacterMeta> read_character_meta(json::Reader& r, MetasSchemaVersion version);
CauseOr<StyleMeta> read_style_meta(json::Reader& r, MetasSchemaVersion version);

}  // namespace quorlith

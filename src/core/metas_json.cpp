/*
 * Turns the metadata JSON into CharacterMeta values in one forward pass over a json::Reader. The
 * document reader hands over to a sequence of characters, whose styles are in turn read as a
 * sequence of style records. The schema version is passed down every level, since it picks the
 * record names used in messages and decides which style types are accepted. A failure at any depth
 * ends the whole read.
 */
#include "core/metas_json.h"

#include <string>

#include "base/debug_text.h"
#include "json/record.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

// The position in this array is the field number that read_character_meta switches on: 0 is name
// and 4, order, falls to the default case. Reordering one side alone would store values in the
// wrong members.
constexpr Field kCharacterFields[] = {
    {"name"}, {"styles"}, {"version"}, {"speaker_uuid"}, {"order", Presence::Optional},
};
constexpr json::RecordShape kCharacterV1{"struct CharacterMetaSchemaV1",
                                         "struct CharacterMetaSchemaV1 with 5 elements",
                                         kCharacterFields};
constexpr json::RecordShape kCharacterV2{"struct CharacterMetaSchemaV2",
                                         "struct CharacterMetaSchemaV2 with 5 elements",
                                         kCharacterFields};

// Numbered for the switch in read_style_meta: id 0, name 1, type 2, order 3.
constexpr Field kStyleFields[] = {
    {"id"}, {"name"}, {"type", Presence::Optional}, {"order", Presence::Optional}};
constexpr json::RecordShape kStyleV1{"struct StyleMetaSchemaV1",
                                     "struct StyleMetaSchemaV1 with 4 elements", kStyleFields};
constexpr json::RecordShape kStyleV2{"struct StyleMetaSchemaV2",
                                     "struct StyleMetaSchemaV2 with 4 elements", kStyleFields};

constexpr std::string_view kExpectV1Types =
    "one of `talk`, `singing_teacher`, `frame_decode`, `sing`";
constexpr std::string_view kExpectV2Types =
    "one of `talk`, `singing_teacher`, `frame_decode`, `sing`, `streaming_talk`";

// A streaming_talk style in a version 1 document fails exactly like a misspelt name, and the list
// in the message leaves it out to match.
CauseOr<StyleType> read_style_type_name(const json::Reader& r, MetasSchemaVersion version,
                                        std::string_view name) {
  const std::optional<StyleType> type = style_type_from_text(name);
  if (!type || (*type == StyleType::StreamingTalk && version == MetasSchemaVersion::V1)) {
    return r.fail("unknown variant `" + std::string(name) + "`, expected " +
                  std::string(version == MetasSchemaVersion::V1 ? kExpectV1Types : kExpectV2Types));
  }
  return *type;
}

// The type's text, or an object whose only key is that text with a null value.
CauseOr<StyleType> read_style_type(json::Reader& r, MetasSchemaVersion version) {
  // The first character picks the form without consuming it: `"talk"` and `{"talk": null}` both
  // give Talk, while a number fails here.
  const char c = r.peek();
  if (c == '"') {
    QL_TRY_ASSIGN(const std::string name, r.read_string());
    return read_style_type_name(r, version, name);
  }
  if (c != '{') return r.fail_invalid_type("string or map");
  QL_TRY(r.begin_object());
  QL_TRY_ASSIGN(const std::optional<std::string_view> name, r.next_key());
  // An empty object has no key to name the type.
  if (!name) return json::fail_invalid_value(r, "map", "map with a single key");
  QL_TRY_ASSIGN(const StyleType type, read_style_type_name(r, version, *name));
  QL_TRY(r.colon());
  QL_TRY_ASSIGN(const bool is_null, r.read_null());
  if (!is_null) return r.fail_invalid_type("unit");
  // A second key is refused, so `{"talk": null, "sing": null}` fails even though both names are
  // known.
  QL_TRY_ASSIGN(const std::optional<std::string_view> more, r.next_key());
  if (more) return json::fail_invalid_value(r, "map", "map with a single key");
  QL_TRY(r.end_object());
  return type;
}

CauseOr<std::optional<std::uint32_t>> read_order(json::Reader& r) {
  return json::read_optional(r, [&] { return json::read_u32(r); });
}

}  // namespace

// Members start at their defaults, so a style without `type` stays Talk and one without `order`
// stays empty.
CauseOr<StyleMeta> read_style_meta(json::Reader& r, MetasSchemaVersion version) {
  StyleMeta style;
  const auto& shape = version == MetasSchemaVersion::V1 ? kStyleV1 : kStyleV2;
  QL_TRY(json::read_record(r, shape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(style.id.value, json::read_u32(r));
      case 1:
        return json::store(style.name, r.read_string());
      case 2:
        return json::store(style.type, read_style_type(r, version));
      default:
        return json::store(style.order, read_order(r));
    }
  }));
  return style;
}

// Both versions share the same fields; the version changes the record name in messages and,
// through read_style_meta, the style types allowed.
CauseOr<CharacterMeta> read_character_meta(json::Reader& r, MetasSchemaVersion version) {
  CharacterMeta character;
  const auto& shape = version == MetasSchemaVersion::V1 ? kCharacterV1 : kCharacterV2;
  QL_TRY(json::read_record(r, shape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(character.name, r.read_string());
      case 1:
        return json::store(character.styles,
                           json::read_sequence(r, [&] { return read_style_meta(r, version); }));
      case 2:
        return json::store(character.version.value, r.read_string());
      case 3:
        return json::store(character.speaker_uuid, r.read_string());
      default:
        return json::store(character.order, read_order(r));
    }
  }));
  return character;
}

CauseOr<std::vector<CharacterMeta>> metas_from_json(std::string_view text,
                                                    MetasSchemaVersion version) {
  return json::read_document(text, [&](json::Reader& r) {
    return json::read_sequence(r, [&] { return read_character_meta(r, version); });
  });
}

}  // namespace quorlith

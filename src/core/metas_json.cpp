#include "core/metas_json.h"

#include <string>

#include "debug_text.h"
#include "json/record.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

constexpr Field kCharacterFields[] = {
    {"name"}, {"styles"}, {"version"}, {"speaker_uuid"}, {"order", Presence::Optional},
};
constexpr json::RecordShape kCharacterV1{"struct CharacterMetaSchemaV1",
                                         "struct CharacterMetaSchemaV1 with 5 elements",
                                         kCharacterFields};
constexpr json::RecordShape kCharacterV2{"struct CharacterMetaSchemaV2",
                                         "struct CharacterMetaSchemaV2 with 5 elements",
                                         kCharacterFields};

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

bool read_style_type_name(json::Reader& r, MetasSchemaVersion version, std::string_view name,
                          StyleType* out) {
  const std::optional<StyleType> type = style_type_from_text(name);
  if (!type || (*type == StyleType::StreamingTalk && version == MetasSchemaVersion::V1)) {
    return r.fail("unknown variant `" + std::string(name) + "`, expected " +
                  std::string(version == MetasSchemaVersion::V1 ? kExpectV1Types : kExpectV2Types));
  }
  *out = *type;
  return true;
}

// The type's text, or an object whose only key is that text with a null value.
bool read_style_type(json::Reader& r, MetasSchemaVersion version, StyleType* out) {
  const char c = r.peek();
  std::string name;
  if (c == '"') {
    return r.read_string(&name) && read_style_type_name(r, version, name, out);
  }
  if (c != '{') return r.fail_invalid_type("string or map");
  if (!r.begin_object()) return false;
  bool has = false;
  if (!r.next_key(&name, &has)) return false;
  if (!has) return json::fail_invalid_value(r, "map", "map with a single key");
  if (!read_style_type_name(r, version, name, out) || !r.colon()) return false;
  bool is_null = false;
  if (!r.read_null(&is_null)) return false;
  if (!is_null) return r.fail_invalid_type("unit");
  if (!r.next_key(&name, &has)) return false;
  if (has) return json::fail_invalid_value(r, "map", "map with a single key");
  return r.end_object();
}

bool read_order(json::Reader& r, std::optional<std::uint32_t>* out) {
  return json::read_optional(r, out, [&](std::uint32_t* v) { return json::read_u32(r, v); });
}

}  // namespace

bool read_style_meta(json::Reader& r, MetasSchemaVersion version, StyleMeta* out) {
  *out = StyleMeta{};
  const auto& shape = version == MetasSchemaVersion::V1 ? kStyleV1 : kStyleV2;
  return json::read_record(r, shape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return json::read_u32(r, &out->id.value);
      case 1:
        return r.read_string(&out->name);
      case 2:
        return read_style_type(r, version, &out->type);
      default:
        return read_order(r, &out->order);
    }
  });
}

bool read_character_meta(json::Reader& r, MetasSchemaVersion version, CharacterMeta* out) {
  *out = CharacterMeta{};
  const auto& shape = version == MetasSchemaVersion::V1 ? kCharacterV1 : kCharacterV2;
  return json::read_record(r, shape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return r.read_string(&out->name);
      case 1:
        out->styles.clear();
        return json::read_sequence(
            r, [&] { return read_style_meta(r, version, &out->styles.emplace_back()); });
      case 2:
        return r.read_string(&out->version.value);
      case 3:
        return r.read_string(&out->speaker_uuid);
      default:
        return read_order(r, &out->order);
    }
  });
}

CauseOr<std::vector<CharacterMeta>> metas_from_json(std::string_view text,
                                                    MetasSchemaVersion version) {
  return json::read_document<std::vector<CharacterMeta>>(
      text, [&](json::Reader& r, std::vector<CharacterMeta>* metas) {
        return json::read_sequence(
            r, [&] { return read_character_meta(r, version, &metas->emplace_back()); });
      });
}

}  // namespace quorlith

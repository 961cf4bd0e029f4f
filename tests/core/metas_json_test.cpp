/*
 * Checks how a list of characters and their styles is read from JSON under two schema versions.
 * The documents go through read_text, which reduces the outcome to a string: "ok", or the fault
 * message with its position. Good documents are then compared by debug text or by single fields,
 * and bad ones against the whole message. The versions differ here in the style types they accept
 * and in the type names their messages use.
 */
#include "core/metas_json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/metas_debug.h"

namespace quorlith {
namespace {

// The text before `style` is 23 characters long, so the style starts at column 24. The expected
// columns follow from that: `{"name":"s"}` is 12 characters long and its closing brace is column
// 35.
std::string character_with_style(const std::string& style) {
  return R"([{"name":"A","styles":[)" + style + R"(],"version":"0.1.0","speaker_uuid":"u"}])";
}

// `out` may be null. It is written only on success, replacing what it held, so a fault leaves the
// caller's vector unchanged.
std::string read_text(const std::string& text, MetasSchemaVersion version,
                      std::vector<CharacterMeta>* out = nullptr) {
  CauseOr<std::vector<CharacterMeta>> metas = metas_from_json(text, version);
  if (!metas) return metas.error()->message();
  if (out) *out = std::move(metas).value();
  return "ok";
}

TEST(MetasJson, ReadsBothVersions) {
  std::vector<CharacterMeta> metas;
  // The first character is an object; the second is an array giving name, styles, version,
  // speaker_uuid and order by position, with its style likewise as id, name, type and order. A
  // style without a type becomes Talk, a null or absent order becomes None, and the unknown
  // `extra` is ignored.
  const std::string text =
      R"([{"name":"ずんだ","styles":[{"id":3,"name":"ノーマル"},)"
      R"({"id":4,"name":"歌","type":"sing","order":null},)"
      R"({"id":5,"name":"x","type":{"frame_decode":null},"order":2,"extra":[1]}],)"
      R"("version":"0.1.0","speaker_uuid":"u-1","order":7},)"
      R"(["B",[[6,"n","talk",null]],"1","u-2",null]])";
  // Nothing in the text is special to version 2, so both versions must give the same values.
  for (auto version : {MetasSchemaVersion::V1, MetasSchemaVersion::V2}) {
    ASSERT_EQ(read_text(text, version, &metas), "ok");
    ASSERT_EQ(metas.size(), 2u);
    EXPECT_EQ(debug_text(metas[0]),
              "CharacterMeta { name: \"ずんだ\", styles: [StyleMeta { id: StyleId(3), name: "
              "\"ノーマル\", type: Talk, order: None }, StyleMeta { id: StyleId(4), name: \"歌\", "
              "type: Sing, order: None }, StyleMeta { id: StyleId(5), name: \"x\", type: "
              "FrameDecode, order: Some(2) }], version: CharacterVersion(\"0.1.0\"), "
              "speaker_uuid: \"u-1\", order: Some(7) }");
    EXPECT_EQ(metas[1].styles[0].id.value, 6u);
    EXPECT_EQ(metas[1].order, std::nullopt);
  }
}

TEST(MetasJson, StreamingTalkOnlyInVersion2) {
  // The type's value opens at column 50 and takes 16 characters with its quotes, so the version 1
  // fault stands at 65, on the closing quote.
  const std::string text = character_with_style(R"({"id":1,"name":"s","type":"streaming_talk"})");
  EXPECT_EQ(read_text(text, MetasSchemaVersion::V1),
            "unknown variant `streaming_talk`, expected one of `talk`, `singing_teacher`, "
            "`frame_decode`, `sing` at line 1 column 65");
  std::vector<CharacterMeta> metas;
  ASSERT_EQ(read_text(text, MetasSchemaVersion::V2, &metas), "ok");
  EXPECT_EQ(metas[0].styles[0].type, StyleType::StreamingTalk);
  EXPECT_EQ(read_text(character_with_style(R"({"id":1,"name":"s","type":"TALK"})"),
                      MetasSchemaVersion::V2),
            "unknown variant `TALK`, expected one of `talk`, `singing_teacher`, `frame_decode`, "
            "`sing`, `streaming_talk` at line 1 column 55");
}

TEST(MetasJson, Faults) {
  const auto v2 = MetasSchemaVersion::V2;
  // Here a fault stands where it arises and not at the end of the text. `-1` fills columns 30 and
  // 31 and is reported at 31; a repeated `id` is refused at the second key, which ends at 35. The
  // array form has no defaults: `[1,"s"]` is too short, though an object with just those two
  // fields would do. A top-level `{}` is refused at column 0, before any of it is consumed.
  const struct {
    std::string input;
    MetasSchemaVersion version;
    std::string text;
  } cases[] = {
      {character_with_style(R"({"name":"s"})"), v2, "missing field `id` at line 1 column 35"},
      {character_with_style(R"({"id":1,"id":2,"name":"s"})"), v2,
       "duplicate field `id` at line 1 column 35"},
      {character_with_style(R"({"id":-1,"name":"s"})"), v2,
       "invalid value: integer `-1`, expected u32 at line 1 column 31"},
      {character_with_style(R"({"id":4294967296,"name":"s"})"), v2,
       "invalid value: integer `4294967296`, expected u32 at line 1 column 39"},
      {character_with_style(R"([1,"s"])"), v2,
       "invalid length 2, expected struct StyleMetaSchemaV2 with 4 elements at line 1 column 30"},
      {character_with_style(R"([1,"s"])"), MetasSchemaVersion::V1,
       "invalid length 2, expected struct StyleMetaSchemaV1 with 4 elements at line 1 column 30"},
      {character_with_style(R"("s")"), v2,
       "invalid type: string \"s\", expected struct StyleMetaSchemaV2 at line 1 column 26"},
      {character_with_style(R"({"id":1,"name":"s","type":5})"), v2,
       "invalid type: integer `5`, expected string or map at line 1 column 50"},
      {character_with_style(R"({"id":1,"name":"s","type":{"talk":1}})"), v2,
       "invalid type: integer `1`, expected unit at line 1 column 58"},
      {character_with_style(R"({"id":1,"name":"s","type":{}})"), v2,
       "invalid value: map, expected map with a single key at line 1 column 50"},
      {R"([{"name":"A","styles":[]}])", v2, "missing field `version` at line 1 column 25"},
      {R"([5])", v2,
       "invalid type: integer `5`, expected struct CharacterMetaSchemaV2 at line 1 "
       "column 2"},
      {R"({})", v2, "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"name":"A","styles":[],"version":"1","speaker_uuid":"u","order":1.5}])", v2,
       "invalid type: floating point `1.5`, expected u32 at line 1 column 69"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.input, c.version), c.text) << c.input;
}

}  // namespace
}  // namespace quorlith

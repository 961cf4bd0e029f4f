/*
 * Checks how a manifest is read from JSON text: what is accepted, and the wording and position of
 * the faults. Small builders assemble mostly one-line documents, which go through
 * manifest_from_json by way of read_ok for good input or fault_of for bad input. The fault tables
 * form two groups: faults met while the text is scanned carry the place where they arise, while
 * faults met when the members are turned into a Manifest carry the end of the document. A last
 * test covers the helper that gathers the results of several operations.
 */
#include "core/manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorlith {
namespace {

// This lower-case hyphenated form is also what to_string() gives back, so tests compare the parsed
// id with this text whichever form they fed in.
constexpr const char* kId = "3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f";

// `extra` lands just before the closing brace, so it must be empty or start with a comma, as in
// `,"Decode":["onnx","x"]`. The three operations given here are the full set a talk domain needs,
// which lets a test add a single fault to an otherwise valid domain.
std::string talk_domain(const std::string& extra = "") {
  return R"({"predict_duration":{"type":"onnx","filename":"d.onnx"},)"
         R"("predict_intonation":{"type":"onnx","filename":"i.onnx"},)"
         R"("decode":{"type":"onnx","filename":"w.onnx"})" +
         extra + "}";
}

// A one-line manifest of the given version with `rest` appended to its members.
std::string manifest(int version, const std::string& rest = "") {
  // `rest` goes in raw and needs its own leading comma. Without it the document is already
  // complete: the version, id and metas_filename are required, while the domains may be absent.
  return R"({"qlm_format_version":)" + std::to_string(version) + R"(,"id":")" + kId +
         R"(","metas_filename":"metas.json")" + rest + "}";
}

std::string at_end_of(const std::string& text, const std::string& message) {
  return message + " at line 1 column " + std::to_string(text.size());
}

// An accepted document yields "(accepted)", so a table row that should have failed shows up as an
// ordinary mismatch beside its expected fault.
std::string fault_of(const std::string& text) {
  CauseOr<Manifest> m = manifest_from_json(text);
  if (m) return "(accepted)";
  return m.error()->message();
}

// On a fault this records a failure and hands back a default Manifest, so the calling test goes
// on. ASSERT_TRUE could not be used here, because it returns without a value and this function
// must return one.
Manifest read_ok(const std::string& text) {
  CauseOr<Manifest> m = manifest_from_json(text);
  EXPECT_TRUE(m) << text << "\n" << (m ? std::string() : m.error()->message());
  return m ? std::move(m).value() : Manifest();
}

// Domains sit in optional slots indexed by DomainKind, and an empty slot becomes null. The pointer
// refers into `m`, so the manifest must outlive it; a temporary manifest will do only when the
// pointer is used up within the same expression.
const ManifestDomain* domain(const Manifest& m, DomainKind d) {
  const auto& slot = m.domains[static_cast<std::size_t>(d)];
  return slot ? &*slot : nullptr;
}

TEST(Manifest, ReadsDomainsRecordsAndStyleMaps) {
  // One document gathers the lenient spellings. A style key may have a plus sign or leading zeros,
  // so "007" and "7" are the same key and the later value 3 replaces 2; 4294967295 is the largest
  // 32-bit key. A record may be an object with its members in either order or a [type, filename]
  // pair, and a type may be a string or {"onnx":null}. A null domain counts as absent, and unknown
  // members are ignored at the top level and inside a record.
  std::string text = manifest(
      2,
      R"(,"talk":)" +
          talk_domain(R"(,"style_id_to_inner_voice_id":{"+5":1,"007":2,"7":3,"4294967295":4})") +
          R"(,"frame_decode":{"sf_decode":["ql_bin","f.bin"]})"
          R"(,"singing_teacher":null,"unknown":[1,2])"
          R"(,"streaming_talk":{"predict_duration":{"type":{"onnx":null},"filename":"a","x":1},)"
          R"("predict_intonation":["onnx","b"],"generate_full_intermediate":{"filename":"c","type":"onnx"},)"
          R"("render_audio_segment":{"type":"onnx","filename":""}})");
  Manifest m = read_ok(text);
  EXPECT_EQ(m.qlm_format_version, ManifestFormatVersion::V2);
  EXPECT_EQ(m.id.value.to_string(), kId);
  EXPECT_EQ(m.metas_filename, "metas.json");
  const ManifestDomain* talk = domain(m, DomainKind::Talk);
  ASSERT_NE(talk, nullptr);
  ASSERT_EQ(talk->filenames.size(), 3u);
  // `filenames` is indexed by operation, and slot 2 is decode.
  EXPECT_EQ(*talk->filenames[2].filename, "w.onnx");
  EXPECT_EQ(*talk->style_id_to_inner_voice_id,
            (StyleIdToInnerVoiceId{{StyleId{5}, InnerVoiceId{1}},
                                   {StyleId{7}, InnerVoiceId{3}},
                                   {StyleId{4294967295u}, InnerVoiceId{4}}}));
  const ManifestDomain* frame = domain(m, DomainKind::FrameDecode);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->filenames[0].type, ModelFormat::QlBin);
  // A domain without a style map gets an empty map, which can be dereferenced like a filled one.
  EXPECT_TRUE(frame->style_id_to_inner_voice_id->empty());
  EXPECT_EQ(domain(m, DomainKind::SingingTeacher), nullptr);
  const ManifestDomain* streaming = domain(m, DomainKind::StreamingTalk);
  ASSERT_NE(streaming, nullptr);
  EXPECT_EQ(*streaming->filenames[0].filename, "a");
  EXPECT_EQ(*streaming->filenames[1].filename, "b");
  // An empty filename is kept as it stands; only a missing one is a fault.
  EXPECT_EQ(*streaming->filenames[3].filename, "");

  // The debug text uses the enum names and not the JSON spellings: `sf_decode` prints as SfDecode
  // and `ql_bin` as QlBin.
  EXPECT_EQ(
      debug_text(DomainKind::FrameDecode, *frame),
      R"(ManifestDomain { filenames: {SfDecode: ModelFile { type: QlBin, filename: "f.bin" }}, )"
      "style_id_to_inner_voice_id: {} }");
}

TEST(Manifest, VersionOneHasNoStreamingTalk) {
  // The same four complete records go into both documents, so the version alone decides whether
  // the domain appears.
  std::string streaming =
      R"(,"streaming_talk":{"predict_duration":["onnx","a"],"predict_intonation":["onnx","b"],)"
      R"("generate_full_intermediate":["onnx","c"],"render_audio_segment":["onnx","d"]})";
  EXPECT_EQ(domain(read_ok(manifest(1, streaming)), DomainKind::StreamingTalk), nullptr);
  EXPECT_NE(domain(read_ok(manifest(2, streaming)), DomainKind::StreamingTalk), nullptr);
  // In version 1 it is not even looked at.
  EXPECT_EQ(read_ok(manifest(1, R"(,"streaming_talk":5)")).qlm_format_version,
            ManifestFormatVersion::V1);
}

TEST(Manifest, AcceptsTheFourUuidForms) {
  // Upper case, braces, the `urn:uuid:` prefix and the form without hyphens all name one id.
  // Comparing with kId shows that the spelling of the input is not kept.
  for (const char* id :
       {"3D5E1F0A-6B2C-4C8D-9E7F-0A1B2C3D4E5F", "{3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f}",
        "urn:uuid:3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f", "3d5e1f0a6b2c4c8d9e7f0a1b2c3d4e5f"}) {
    std::string text =
        std::string(R"({"qlm_format_version":2,"id":")") + id + R"(","metas_filename":""})";
    EXPECT_EQ(read_ok(text).id.value.to_string(), kId) << id;
  }
}

TEST(Manifest, RepeatedKeysTakeTheLaterValue) {
  // Both versions are known ones, so the later 1 wins over 2. An unknown version is refused even
  // when a known one follows it, as the row with 3 and then 1 in the next table of faults shows.
  Manifest m = read_ok(R"({"qlm_format_version":2,"qlm_format_version":1,"id":")" +
                       std::string(kId) + R"(","metas_filename":"a","metas_filename":"b"})");
  EXPECT_EQ(m.qlm_format_version, ManifestFormatVersion::V1);
  EXPECT_EQ(m.metas_filename, "b");
}

TEST(Manifest, KeysWithEscapesNameTheirMembers) {
  // The domain's key is still "talk" once the keys inside it have been read.
  Manifest m = read_ok(manifest(2, R"(,"t\u0061lk":{"\u0064ecode":{"type":"onnx",)"
                                   R"("filename":"w.onnx"},"predict_duration":)"
                                   R"({"type":"onnx","filename":"d.onnx"},)"
                                   R"("predict_intonation":{"type":"onnx","filename":"i.onnx"}})"));
  const ManifestDomain* talk = domain(m, DomainKind::Talk);
  ASSERT_NE(talk, nullptr);
  ASSERT_EQ(talk->filenames.size(), 3u);
  // decode comes first in the text yet lands in slot 2: the slots follow the operations and not
  // the order of the document.
  EXPECT_EQ(*talk->filenames[2].filename, "w.onnx");
}

TEST(Manifest, FaultsOfTheFirstPassStandWhereTheyAreFound) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const std::string unknown3 =
      "未知の形式です（`qlm_format_version=3`）。新しいバージョンのQUORLITH "
      "COREであれば対応しているかもしれません";
  const std::string unknown0 =
      "未知の形式です（`qlm_format_version=0`）。新しいバージョンのQUORLITH "
      "COREであれば対応しているかもしれません";
  for (const Case& c : std::vector<Case>{
           {"", "EOF while parsing a value at line 1 column 0"},
           {R"("x")",
            "invalid type: string \"x\", expected an unsigned integer 'qlm_format_version' field "
            "at line 1 column 3"},
           {"5",
            "invalid type: integer `5`, expected an unsigned integer 'qlm_format_version' field "
            "at line 1 column 1"},
           {R"({"qlm_format_version":3})", unknown3 + " at line 1 column 24"},
           {R"({"qlm_format_version": 0 , "id":5})", unknown0 + " at line 1 column 25"},
           {R"({"qlm_format_version":3,"qlm_format_version":1})",
            unknown3 + " at line 1 column 23"},
           {R"({"qlm_format_version":-1})",
            "invalid value: integer `-1`, expected u64 at line 1 column 25"},
           {R"({"qlm_format_version":1.5})",
            "invalid type: floating point `1.5`, expected u64 at line 1 column 26"},
           {"{\"qlm_format_version\":\"1\"\n}",
            "invalid type: string \"1\", expected u64 at line 2 column 1"},
           {R"({"id":"x"})", "missing field `qlm_format_version` at line 1 column 10"},
           {manifest(2) + " x",
            "trailing characters at line 1 column " + std::to_string(manifest(2).size() + 2)},
           {R"({"qlm_format_version":2,)", "EOF while parsing a value at line 1 column 24"},
       }) {
    EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
  }
  // The top-level object is the first of 127 levels.
  std::string deep =
      R"({"qlm_format_version":2,"x":)" + std::string(126, '[') + std::string(126, ']') + "}";
  // One object and 126 arrays make 127 levels. Getting as far as the missing id shows that the
  // reader went through all of them.
  EXPECT_EQ(fault_of(deep).substr(0, 19), "missing field `id` ");
  std::string too_deep =
      R"({"qlm_format_version":2,"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
  // With 127 arrays the depth is 128, and the limit is reported even though `x` is a member that
  // would otherwise be ignored.
  EXPECT_EQ(fault_of(too_deep).substr(0, 25), "recursion limit exceeded ");
  // A top-level array is of the wrong type too.
  EXPECT_TRUE(fault_of("[]").starts_with(
      "invalid type: sequence, expected an unsigned integer 'qlm_format_version' field at line"));
}

TEST(Manifest, FaultsOfTheSecondPassStandAfterTheObject) {
  // The missing decode shows that the order of the checks depends on the version. Version 1
  // reports it first, as "key not specified", whereas version 2 reports the missing id first,
  // though both documents lack the same members.
  const std::string no_decode =
      R"(,"talk":{"predict_duration":["onnx","a"],"predict_intonation":["onnx","b"]})";
  auto v2 = [](const std::string& rest) { return manifest(2, rest); };
  auto talk_with = [&](const std::string& extra) { return v2(R"(,"talk":)" + talk_domain(extra)); };
  // The key is read as an unsigned 32-bit number from left to right: 4294967296 is one too large,
  // and 99999999999a overflows before the `a` is reached, so it counts as too large and not as a
  // bad digit. A lone `+` is a bad digit, while an empty key has a message of its own.
  auto style_key = [&](const std::string& key) {
    return talk_with(R"(,"style_id_to_inner_voice_id":{")" + key + R"(":0})");
  };
  // `value` is pasted as raw JSON, so the quotes matter: 4294967296 is a number out of range, but
  // "1" is a string and so of the wrong type.
  auto inner = [&](const std::string& value) {
    return talk_with(R"(,"style_id_to_inner_voice_id":{"1":)" + value + "}");
  };
  // `record` may run past the record itself: `["onnx","x"],"x":1` ends it and adds a second,
  // unknown operation.
  auto frame = [&](const std::string& record) {
    return v2(R"(,"frame_decode":{"sf_decode":)" + record + "}");
  };
  struct Case {
    std::string text;
    std::string message;
  };
  // The UUID rows count in two ways. The bad `n` of "not a uuid" is at position 1, counted from
  // one, while "group 3" counts from zero and means the fourth group, where 9e7f0 has 5 characters
  // and not 4. Unknown keys, ignored at the top level and in a record, are faults inside a domain,
  // where a key must name an operation or the style map.
  for (
      const Case& c : std::vector<Case>{
          {R"({"qlm_format_version":1)" + no_decode + "}", "key not specified"},
          {R"({"qlm_format_version":2)" + no_decode + "}", "missing field `id`"},
          {R"({"qlm_format_version":2})", "missing field `id`"},
          {R"({"qlm_format_version":2,"id":")" + std::string(kId) + R"("})",
           "missing field `metas_filename`"},
          {R"({"qlm_format_version":2,"id":5,"metas_filename":""})",
           "invalid type: integer `5`, expected a UUID string"},
          {R"({"qlm_format_version":2,"id":"not a uuid","metas_filename":""})",
           "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
           "followed by [0-9a-fA-F-], found `n` at 1"},
          {R"({"qlm_format_version":2,"id":"3d5e1f0a","metas_filename":""})",
           "UUID parsing failed: invalid length: expected length 32 for simple format, found 8"},
          {R"({"qlm_format_version":2,"id":"3d5e-1f0a","metas_filename":""})",
           "UUID parsing failed: invalid group count: expected 5, found 2"},
          {R"({"qlm_format_version":2,"id":"{3d5e1f0a-6b2c-4c8d-9e7f0-a1b2c3d4e5f}","metas_filename":""})",
           "UUID parsing failed: invalid group length in group 3: expected 4, found 5"},
          {R"({"qlm_format_version":2,"id":")" + std::string(kId) + R"(","metas_filename":null})",
           "invalid type: null, expected a string"},
          {v2(R"(,"talk":5)"), "invalid type: integer `5`, expected struct ManifestDomain"},
          {talk_with(R"(,"Decode":["onnx","x"])"),
           "unknown variant `Decode`, expected one of `predict_duration`, `predict_intonation`, "
           "`decode`"},
          {frame(R"(["onnx","x"],"x":1)"), "unknown variant `x`, expected `sf_decode`"},
          {v2(R"(,"singing_teacher":{"x":1})"),
           "unknown variant `x`, expected one of `predict_sing_consonant_length`, "
           "`predict_sing_f0`, `predict_sing_volume`"},
          {v2(R"(,"streaming_talk":{"x":1})"),
           "unknown variant `x`, expected one of `predict_duration`, `predict_intonation`, "
           "`generate_full_intermediate`, `render_audio_segment`"},
          {talk_with(R"(,"style_id_to_inner_voice_id":null)"),
           "invalid type: null, expected a map"},
          // A style map fault comes before a missing operation.
          {v2(R"(,"talk":{"style_id_to_inner_voice_id":{"x":1}})"),
           "invalid digit found in string"},
          {style_key("4294967296"), "number too large to fit in target type"},
          {style_key("99999999999a"), "number too large to fit in target type"},
          {style_key("-5"), "invalid digit found in string"},
          {style_key(" 5"), "invalid digit found in string"},
          {style_key("5a"), "invalid digit found in string"},
          {style_key("+"), "invalid digit found in string"},
          {style_key(""), "cannot parse integer from empty string"},
          {inner("-1"), "invalid value: integer `-1`, expected u32"},
          {inner("4294967296"), "invalid value: integer `4294967296`, expected u32"},
          {inner("1.5"), "invalid type: floating point `1.5`, expected u32"},
          {inner(R"("1")"), "invalid type: string \"1\", expected u32"},
          {frame(R"({"type":"ONNX","filename":"a"})"),
           "unknown variant `ONNX`, expected `onnx` or `ql_bin`"},
          {frame(R"({"type":{"onnx":1},"filename":"a"})"),
           "invalid type: integer `1`, expected unit"},
          {frame(R"({"type":{"tf":null},"filename":"a"})"),
           "unknown variant `tf`, expected `onnx` or `ql_bin`"},
          {frame(R"({"type":{},"filename":"a"})"),
           "invalid value: map, expected map with a single key"},
          {frame(R"({"type":5,"filename":"a"})"),
           "invalid type: integer `5`, expected string or map"},
          {frame(R"({"type":"onnx","filename":5})"),
           "invalid type: integer `5`, expected a string"},
          {frame(R"({"filename":"a"})"), "missing field `type`"},
          {frame(R"({"type":"onnx"})"), "missing field `filename`"},
          {frame(R"([])"), "invalid length 0, expected struct ModelFile with 2 elements"},
          {frame(R"(["onnx"])"), "invalid length 1, expected struct ModelFile with 2 elements"},
          {frame(R"(["onnx","a",1])"), "invalid length 3, expected 2 elements in sequence"},
          {frame(R"("onnx")"), "invalid type: string \"onnx\", expected struct ModelFile"},
      }) {
    EXPECT_EQ(fault_of(c.text), at_end_of(c.text, c.message)) << c.text;
  }
}

// `count` items made by `item(i)`, joined by ",\n" so that each stands on a line of its own.
template <class Item>
std::string lines_of(std::size_t count, Item item) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // No separator follows the last item, so `count` items take `count` lines and the caller's
    // closing text lands on the last of them.
    if (i > 0) out += ",\n";
    out += item(i);
  }
  return out;
}

// Large documents read in linear time: each takes well under a second; the bound only
// guards against quadratic work, which took minutes here.
TEST(Manifest, LargeDocumentsKeepTheirPositions) {
  auto zero = [](std::size_t) { return std::string("0"); };
  auto key = [](std::size_t i) { return "\"k" + std::to_string(i) + "\":0"; };
  // There is no id here, so even a well-formed document ends in a fault placed at its very end,
  // which tests the line count over the whole text.
  const std::string head = R"({"qlm_format_version":2,)";
  // Cuts the closing brace off a complete manifest so that a domain can follow. With the required
  // members present, the fault has to come from `talk`.
  const std::string full_head = manifest(2).substr(0, manifest(2).size() - 1) + ",";
  struct Case {
    std::string text;
    std::string fault;
  };
  // In the fourth case k0 is the first key of the domain, yet the position is the end of the
  // document: the last line, `"k99999":0}}`, is 12 characters long. In the last case that line is
  // `0,]}` and the fault points at the bracket in column 3.
  const Case cases[] = {
      // An ignored key holding 1 000 000 values; the object ends on the last line "0]}".
      {head + R"("unknown":[)" + lines_of(1'000'000, zero) + "]}",
       "missing field `id` at line 1000000 column 3"},
      // 100 000 ignored keys; the last line is `"k99999":0}`.
      {head + lines_of(100'000, key) + "}", "missing field `id` at line 100000 column 11"},
      // The same inside a domain, where every value is kept.
      {full_head + R"("talk":[)" + lines_of(1'000'000, zero) + "]}",
       "invalid type: sequence, expected struct ManifestDomain at line 1000000 column 3"},
      {full_head + R"("talk":{)" + lines_of(100'000, key) + "}}",
       "unknown variant `k0`, expected one of `predict_duration`, `predict_intonation`, "
       "`decode` at line 100000 column 12"},
      // A syntax fault on the last line.
      {head + R"("unknown":[)" + lines_of(1'000'000, zero) + ",]}",
       "trailing comma at line 1000000 column 3"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // A failure prints only the first 60 characters, since a million lines of `0,` come to about 3
    // MB.
    EXPECT_EQ(fault_of(c.text), c.fault) << c.text.substr(0, 60);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
        << c.text.substr(0, 60);
  }
}

TEST(Manifest, CollectsTheFirstFailedOperation) {
  using R = CauseOr<int>;
  // When all succeed, the values come back unwrapped and in the order given.
  auto ok = collect_operation_results<int>({R(1), R(2), R(3)});
  EXPECT_EQ(*ok, (std::vector<int>{1, 2, 3}));
  auto failed =
      collect_operation_results<int>({R(1), R(make_cause("second")), R(make_cause("third"))});
  // Two results fail; the earlier one in the list is returned and the later one is dropped.
  EXPECT_EQ(failed.error()->message(), "second");
}

}  // namespace
}  // namespace quorlith

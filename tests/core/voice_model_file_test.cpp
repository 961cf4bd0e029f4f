/*
 * Opens voice model archives, some shipped as fixtures and some built on the spot, and checks
 * either the opened model or the exact error. Small helpers produce the manifest, the metas and
 * the archive around them; the result goes to a temporary file, VoiceModelFile::open reads it
 * back, and expect_failure compares the error's kind, message and list of causes. Descriptor
 * counts taken before and after show that an opened model holds one descriptor for as long as it
 * lives and that a refused archive leaves none behind. The tests share constants and helpers but
 * no changing state.
 */
#include "core/voice_model_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"
#include "support/zip_builder.h"

namespace quorlith {
namespace {

using testing::build_zip;
using testing::open_descriptor_count;
using testing::TempDir;
using testing::voice_model_fixture;
using testing::ZipEntrySpec;

// The smallest manifest used here that has a domain. Its three operations name the entries a, b
// and c, which archive() supplies. The text must keep ending in the brace of the outer object,
// because one test removes that last character to add more domains.
constexpr const char* kTalkOnly =
    R"({"qlm_format_version":2,"id":"3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f",)"
    R"("metas_filename":"metas.json","talk":{"predict_duration":["onnx","a"],)"
    R"("predict_intonation":["onnx","b"],"decode":["onnx","c"]}})";

// The styles text is pasted in unescaped, so it must already be valid JSON. Several styles go in
// as one string joined by commas, as in the case with ids 0 and 1.
std::string speaker(const std::string& styles) {
  return R"({"name":"n","styles":[)" + styles + R"(],"version":"0.1","speaker_uuid":"u"})";
}

// An archive with the given manifest and metas text and three tiny model entries.
std::string archive(const std::string& manifest, const std::string& metas,
                    const std::string& metas_name = "metas.json") {
  // The order of the entries fixes their indices: manifest 0, metas 1, then a, b and c at 2, 3 and
  // 4. A test below compares against these numbers, so a new entry belongs at the end.
  return build_zip({ZipEntrySpec("manifest.json", manifest), ZipEntrySpec(metas_name, metas),
                    ZipEntrySpec("a", "A"), ZipEntrySpec("b", "B"), ZipEntrySpec("c", "C")});
}

std::vector<std::string> causes(const Error& error) {
  return cause_messages(error);
}

TEST(VoiceModelFile, OpensTheValidArchiveAndListsItsSpeakers) {
  // Taken before the inner scope so that the count can be compared twice: one more while the model
  // is open, and the same again once the scope has destroyed it.
  int descriptors = open_descriptor_count();
  {
    auto opened = VoiceModelFile::open(voice_model_fixture("valid.qlm"));
    ASSERT_TRUE(opened) << opened.error().message();
    // The first star unwraps the result and the second the pointer inside it, so the ASSERT above
    // has to come first.
    const VoiceModelFile& file = **opened;
    const VoiceModelHeader& header = *file.header();
    EXPECT_EQ(header.path, voice_model_fixture("valid.qlm"));
    EXPECT_EQ(header.manifest.id.value.to_string(), "3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f");
    ASSERT_EQ(header.metas.size(), 2u);
    EXPECT_EQ(header.metas[0].name, "試験一号");
    ASSERT_EQ(header.metas[0].styles.size(), 3u);
    EXPECT_EQ(header.metas[0].styles[1].type, StyleType::Talk);  // defaulted
    EXPECT_EQ(header.metas[1].styles[1].type, StyleType::Sing);
    EXPECT_EQ(header.metas[1].order, 0u);

    const auto& entries = file.inference_model_entries();
    // Each domain must be present before the optionals are dereferenced below; ASSERT leaves the
    // test at the first one that is empty.
    for (const auto& entry : entries) ASSERT_TRUE(entry.has_value());
    const auto& talk = *entries[static_cast<std::size_t>(DomainKind::Talk)];
    const auto& streaming = *entries[static_cast<std::size_t>(DomainKind::StreamingTalk)];
    EXPECT_EQ(talk.indices.size(), 3u);
    EXPECT_EQ(streaming.indices.size(), 4u);
    // Both predict_duration operations name one entry.
    EXPECT_EQ(talk.indices[0], streaming.indices[0]);
    // The second operation has a separate entry in each domain, which shows that the equality
    // above comes from the shared name and not from a lookup that gives one index for everything.
    EXPECT_NE(talk.indices[1], streaming.indices[1]);
    // Compares addresses, not contents: the entry points at the domain inside the header's own
    // manifest. The header must therefore stay where it is for as long as the entries are used.
    EXPECT_EQ(talk.manifest, &*header.manifest.domains[0]);
    EXPECT_EQ(descriptors + 1, open_descriptor_count());

    // Taken while nobody holds the archive, so the text can show the file inside the mutex. The
    // checks below pin the field order and the wording, so renaming or reordering a field in the
    // debug output fails here.
    std::string debug = debug_text(file);
    EXPECT_TRUE(
        debug.starts_with("VoiceModelFile { header: VoiceModelHeader { manifest: Manifest { "
                          "qlm_format_version: V2, id: VoiceModelId(3d5e1f0a-"))
        << debug;
    EXPECT_NE(debug.find("inference_model_entries: InferenceDomainMap { talk: "
                         "Some(InferenceModelEntry { indices: {PredictDuration: "),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("frame_decode: Some(InferenceModelEntry { indices: {SfDecode: "),
              std::string::npos);
    EXPECT_NE(
        debug.find("zip: Mutex { data: File { read: true, write: false }, poisoned: false, .. } }"),
        std::string::npos);
    // The callback runs with the archive's mutex held. Asking for the debug text from inside it
    // must print a placeholder and return; if it waited for the lock, this thread would block on
    // itself.
    file.with_archive([&](zip::ByteSource&) {
      EXPECT_NE(debug_text(file).find("zip: Mutex { data: <locked>"), std::string::npos);
      return 0;
    });
  }
  EXPECT_EQ(descriptors, open_descriptor_count());
}

// These archives are unusual but usable. The one with the Unicode path field opens because the
// field gives the model entry a text name, while its counterpart sjis_name.qlm, without a usable
// name, is refused in the failure table below.
TEST(VoiceModelFile, SoundVariantsOfTheArchiveOpen) {
  for (const char* fixture : {"zip64.qlm", "small_declared_size.qlm", "sjis_name_unicode_path.qlm",
                              "two_manifests.qlm", "bad_crc_model.qlm"}) {
    auto opened = VoiceModelFile::open(voice_model_fixture(fixture));
    // The streamed operands are evaluated only when the expectation fails, so error() is not
    // touched on a result that holds a model.
    EXPECT_TRUE(opened) << fixture << ": " << opened.error().message() << " / "
                        << causes(opened.error()).front();
  }
}

struct FailureCase {
  // A std::string and not a C string, because one case has a NUL inside its path.
  std::string path;
  ErrorKind kind;
  std::string context;  // the message after the path
  std::vector<std::string> causes;
};

// Checks every part of one expected failure. The ASSERT returns from this helper alone, so a case
// that unexpectedly opens is recorded and the caller's loop goes on to the next one.
void expect_failure(const FailureCase& c) {
  int descriptors = open_descriptor_count();
  auto opened = VoiceModelFile::open(c.path);
  ASSERT_FALSE(opened) << c.path;
  const Error& e = opened.error();
  EXPECT_EQ(e.kind(), c.kind) << c.path;
  // The full message is the path in backquotes, a fixed phrase and then the context, so a case
  // lists only what differs. For context X and path p it reads `p`の読み込みに失敗しました: X.
  EXPECT_EQ(e.message(), "`" + c.path + "`の読み込みに失敗しました: " + c.context) << c.path;
  EXPECT_EQ(causes(e), c.causes) << c.path;
  // Counted while the result still holds the error, so an error that kept the file open would be
  // noticed as well.
  EXPECT_EQ(descriptors, open_descriptor_count()) << c.path;
}

// The kind tells how far opening got. OpenZipFile covers the path and the archive's structure,
// including an unsupported compression method; ReadZipEntry means the archive was readable but an
// entry was missing or damaged. A model entry that cannot be found is reported under
// manifest.json, the document that names it.
TEST(VoiceModelFile, FailsToOpenAsTheArchiveDictates) {
  const std::string zip = "ZIPファイルとして開くことができませんでした";
  const std::string manifest = "`manifest.json`を読み取れませんでした";
  const std::string no_end = "unable to locate the end of central directory record";
  const std::string no_manifest = "could not find `manifest.json`";
  auto f = voice_model_fixture;
  TempDir dir;
  // The two-character strings with a NUL need their explicit length, since a constructor given
  // only the pointer would stop at the NUL and leave the directory path unchanged. The operating
  // system messages and their numbers are those of Linux.
  for (const FailureCase& c : std::vector<FailureCase>{
           {dir.file("missing.qlm"),
            ErrorKind::OpenZipFile,
            zip,
            {"failed to open file `" + dir.file("missing.qlm") + "`",
             "No such file or directory (os error 2)"}},
           // A directory fails like a missing file.
           {dir.path(),
            ErrorKind::OpenZipFile,
            zip,
            {"failed to open file `" + dir.path() + "`", "Is a directory (os error 21)"}},
           // Not cut short at the NUL (which would open the directory's parent).
           {dir.path() + std::string("\0x", 2),
            ErrorKind::OpenZipFile,
            zip,
            {"failed to open file `" + dir.path() + std::string("\0x", 2) + "`",
             "Invalid argument (os error 22)"}},
           {f("empty.qlm"), ErrorKind::OpenZipFile, zip, {no_end}},
           {f("not_a_zip.qlm"), ErrorKind::OpenZipFile, zip, {no_end}},
           {f("truncated_half.qlm"), ErrorKind::OpenZipFile, zip, {no_end}},
           {f("truncated_end_record.qlm"), ErrorKind::OpenZipFile, zip, {no_end}},
           {f("split.qlm"),
            ErrorKind::OpenZipFile,
            zip,
            {"feature not supported: 'Spanned/split files'"}},
           {f("unsupported_method.qlm"),
            ErrorKind::OpenZipFile,
            zip,
            {"compression not supported: 12"}},
           {f("no_manifest.qlm"), ErrorKind::ReadZipEntry, manifest, {no_manifest}},
           {f("manifest_in_folder.qlm"), ErrorKind::ReadZipEntry, manifest, {no_manifest}},
           {f("manifest_capital.qlm"), ErrorKind::ReadZipEntry, manifest, {no_manifest}},
           {f("bad_crc_manifest.qlm"),
            ErrorKind::ReadZipEntry,
            manifest,
            {"a computed CRC32 value did not match the expected value"}},
           {f("local_header_zeros.qlm"),
            ErrorKind::ReadZipEntry,
            manifest,
            {"Encountered an unexpected header (actual: 0x0, expected: 0x4034b50)."}},
           {f("missing_metas.qlm"),
            ErrorKind::ReadZipEntry,
            "`metas.json`を読み取れませんでした",
            {"could not find `metas.json`"}},
           // talk's decode and frame_decode's sf_decode are missing: talk's is named.
           {f("missing_models.qlm"),
            ErrorKind::ReadZipEntry,
            manifest,
            {"could not find `missing_decode.onnx`"}},
           // A name in a legacy code page has no text to be found by.
           {f("sjis_name.qlm"),
            ErrorKind::ReadZipEntry,
            manifest,
            {"could not find `デコード.onnx`"}},
           {f("sjis_name_utf8_flag.qlm"),
            ErrorKind::ReadZipEntry,
            manifest,
            {"could not find `デコード.onnx`"}},
       }) {
    expect_failure(c);
  }
}

// Here the archive itself is sound and only the JSON decides. Syntax and field errors come from
// the parser with a position; a style whose domain the manifest lacks is found by comparing the
// two documents and gives a single cause without one.
TEST(VoiceModelFile, ChecksTheManifestTheMetasAndTheirDomains) {
  const std::string invalid = "モデルの形式が不正です";
  // The style has no type and so counts as a talk style, which is why it needs the talk domain in
  // the manifest.
  const std::string talk = speaker(R"({"id":0,"name":"s"})");
  // A version 1 manifest without domains. The case using it still fails on the unknown style type,
  // so the metas are parsed before their styles are matched against domains.
  const std::string v1 = R"({"qlm_format_version":1,"id":"3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f",)"
                         R"("metas_filename":"metas.json"})";
  std::string all_four = std::string(kTalkOnly);
  // Drops the outer closing brace so that further domains can be appended; the last appended piece
  // closes the object again.
  all_four.pop_back();
  all_four +=
      R"(,"streaming_talk":{"predict_duration":["onnx","a"],"predict_intonation":["onnx","b"],)"
      R"("generate_full_intermediate":["onnx","c"],"render_audio_segment":["onnx","c"]},)"
      R"("singing_teacher":{"predict_sing_consonant_length":["onnx","a"],)"
      R"("predict_sing_f0":["onnx","b"],"predict_sing_volume":["onnx","c"]},)"
      R"("frame_decode":{"sf_decode":["onnx","a"]}})";
  struct Case {
    std::string manifest;
    std::string metas;
    std::vector<std::string> causes;  // empty: opens
  };
  TempDir dir;
  int n = 0;
  // Columns count from 1 and can be checked by hand. The manifest with only a version is 24
  // characters long and its missing id is reported at the closing brace, column 24; in "[] x" the
  // stray x is column 4.
  for (const Case& c : std::vector<Case>{
           {kTalkOnly, "[" + talk + "]", {}},
           {kTalkOnly, "[]", {}},
           {all_four, "[" + talk + "]", {}},
           // Duplicate style ids are not looked at here.
           {kTalkOnly, "[" + talk + "," + talk + "]", {}},
           {all_four, "[" + speaker(R"({"id":0,"name":"s","type":"sing"})") + "]", {}},
           {R"({"qlm_format_version":2})", "[]", {"missing field `id` at line 1 column 24"}},
           {kTalkOnly,
            "{}",
            {"metas.jsonが不正です", "invalid type: map, expected a sequence at line 1 column 0"}},
           {kTalkOnly, "[] x", {"metas.jsonが不正です", "trailing characters at line 1 column 4"}},
           {v1,
            "[" + speaker(R"({"id":0,"name":"s","type":"streaming_talk"})") + "]",
            {"metas.jsonが不正です",
             "unknown variant `streaming_talk`, expected one of `talk`, `singing_teacher`, "
             "`frame_decode`, `sing` at line 1 column 65"}},
           {kTalkOnly,
            "[" + speaker(R"({"id":0,"name":"s","type":"frame_decode"})") + "," + talk + "]",
            {"metas.jsonには`frame_decode`のスタイルが存在しますが、manifest."
             "jsonでの対応がありません"}},
           {kTalkOnly,
            "[" + speaker(R"({"id":0,"name":"s"},{"id":1,"name":"t","type":"sing"})") + "]",
            {"metas.jsonには`sing`のスタイルが存在しますが、manifest.jsonでの対応がありません"}},
       }) {
    // A new name for each case, m0.qlm, m1.qlm and so on, keeps the files of earlier cases from
    // being overwritten.
    std::string path = dir.file("m" + std::to_string(n++) + ".qlm");
    testing::write_file(path, archive(c.manifest, c.metas));
    if (c.causes.empty()) {
      auto opened = VoiceModelFile::open(path);
      EXPECT_TRUE(opened) << c.manifest << " " << c.metas << ": "
                          << (opened ? "" : causes(opened.error()).back());
    } else {
      expect_failure({path, ErrorKind::InvalidModelFormat, invalid, c.causes});
    }
  }
}

// Names come from the manifest and the archive: a NUL or a line break in one would cut
// or split the message that shows it.
TEST(VoiceModelFile, NamesInMessagesShowControlCharactersEscaped) {
  const std::string talk = "[" + speaker(R"({"id":0,"name":"s"})") + "]";
  auto manifest = [](const std::string& metas_name, const std::string& decode_name) {
    return R"({"qlm_format_version":2,"id":"3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f",)"
           R"("metas_filename":")" +
           metas_name +
           R"(","talk":{"predict_duration":["onnx","a"],)"
           R"("predict_intonation":["onnx","b"],"decode":["onnx",")" +
           decode_name + R"("]}})";
  };
  const std::string nul_name("me\0\ttas.json", 12);
  struct Case {
    std::string manifest;
    std::string metas_name;  // of the metas entry in the archive
    std::string metas;
    ErrorKind kind;
    std::string context;
    std::vector<std::string> causes;
  };
  TempDir dir;
  int n = 0;
  for (
      const Case& c : std::vector<Case>{
          {manifest(R"(me\u0000tas\u001b.json)", "c"),
           "metas.json",
           talk,
           ErrorKind::ReadZipEntry,
           R"(`me\0tas\u{1b}.json`を読み取れませんでした)",
           {R"(could not find `me\0tas\u{1b}.json`)"}},
          {manifest(R"(me\u0000\ttas.json)", "c"),
           nul_name,
           "{}",
           ErrorKind::InvalidModelFormat,
           "モデルの形式が不正です",
           {R"(me\0\ttas.jsonが不正です)",
            "invalid type: map, expected a sequence at line 1 column 0"}},
          {manifest(R"(me\u0000\ttas.json)", "c"),
           nul_name,
           "[" + speaker(R"({"id":0,"name":"s","type":"sing"})") + "]",
           ErrorKind::InvalidModelFormat,
           "モデルの形式が不正です",
           {R"(me\0\ttas.jsonには`sing`のスタイルが存在しますが、manifest.jsonでの対応がありません)"}},
          {manifest("metas.json", R"(c\u0000\n\\\"\u0085)"),
           "metas.json",
           talk,
           ErrorKind::ReadZipEntry,
           "`manifest.json`を読み取れませんでした",
           {R"(could not find `c\0\n\"\u{85}`)"}},
      }) {
    std::string path = dir.file("n" + std::to_string(n++) + ".qlm");
    testing::write_file(path, archive(c.manifest, c.metas, c.metas_name));
    expect_failure({path, c.kind, c.context, c.causes});
  }
  // The name as it is in the error's debug text.
  testing::write_file(dir.file("debug.qlm"), archive(manifest(R"(m\u0000)", "c"), talk));
  auto opened = VoiceModelFile::open(dir.file("debug.qlm"));
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().debug().find(R"(ReadZipEntry { filename: "m\0" })"), std::string::npos)
      << opened.error().debug();
}

// A deflated document that inflates far beyond its stored size.
ZipEntrySpec deflated(std::string name, std::string data) {
  ZipEntrySpec entry(std::move(name), std::move(data));
  entry.deflate = true;
  return entry;
}

TEST(VoiceModelFile, RefusesAManifestOrMetasBeyondTheirBounds) {
  const std::string manifest = "`manifest.json`を読み取れませんでした";
  const std::string metas = "`metas.json`を読み取れませんでした";
  // The limits in bytes, 1048576 and 16777216, appear as decimal numbers in the messages expected
  // below, so both have to change together.
  const std::size_t manifest_bound = std::size_t{1} << 20;
  const std::size_t metas_bound = std::size_t{16} << 20;
  // White space up to a given size: the documents stay valid JSON.
  auto padded = [](std::string text, std::size_t size) {
    // Fills up with spaces only while the text is shorter than the size; a longer text would be
    // cut and stop being valid JSON.
    text.resize(size, ' ');
    return text;
  };
  TempDir dir;
  // The entries a, b and c are included so that the model lookup succeeds and only the size of the
  // two documents can decide the outcome.
  auto write = [&](const std::string& name, std::string manifest_text, std::string metas_text) {
    testing::write_file(
        dir.file(name),
        build_zip({deflated("manifest.json", std::move(manifest_text)),
                   deflated("metas.json", std::move(metas_text)), ZipEntrySpec("a", "A"),
                   ZipEntrySpec("b", "B"), ZipEntrySpec("c", "C")}));
    return dir.file(name);
  };
  // At the bounds both open.
  EXPECT_TRUE(VoiceModelFile::open(
      write("at.qlm", padded(kTalkOnly, manifest_bound), padded("[]", metas_bound))));
  // One byte past the bound is enough. The other document stays tiny in each of these two cases,
  // so the message can only be about the padded one.
  expect_failure({write("manifest.qlm", padded(kTalkOnly, manifest_bound + 1), "[]"),
                  ErrorKind::ReadZipEntry,
                  manifest,
                  {"the entry is larger than the limit of 1048576 bytes"}});
  expect_failure({write("metas.qlm", kTalkOnly, padded("[]", metas_bound + 1)),
                  ErrorKind::ReadZipEntry,
                  metas,
                  {"the entry is larger than the limit of 16777216 bytes"}});
}

TEST(VoiceModelFile, TwoOperationsMayNameOneEntry) {
  TempDir dir;
  std::string manifest = R"({"qlm_format_version":2,"id":"3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f",)"
                         R"("metas_filename":"metas.json","talk":{"predict_duration":["onnx","a"],)"
                         R"("predict_intonation":["onnx","a"],"decode":["onnx","a"]}})";
  testing::write_file(dir.file("m.qlm"), archive(manifest, "[]"));
  auto opened = VoiceModelFile::open(dir.file("m.qlm"));
  ASSERT_TRUE(opened);
  const auto& talk = *(*opened)->inference_model_entries()[0];
  // Entry a is third in the archive, after the manifest and the metas, hence index 2 for each of
  // the three operations.
  EXPECT_EQ(talk.indices, (std::vector<std::size_t>{2, 2, 2}));
  EXPECT_FALSE((*opened)->inference_model_entries()[1].has_value());
}

}  // namespace
}  // namespace quorlith

/*
 * Reads ZIP archives through the reader and checks their entries, name texts and error messages.
 * Archives come either from fixture files through open_fixture or from bytes built in memory
 * through InMemory; both open the reader on a source, keep the source beside it and store the
 * failure for the test to inspect. Tests look at that failure before they use the reader, then
 * read entries by index or by name. The cases separate faults that stop the archive from opening,
 * found in the end record and the directory, from faults that show only when an entry is read.
 */
#include "core/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "core/zip/file_source.h"
#include "core/zip/memory_source.h"
#include "core/zip/name_text.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

namespace quorlith::zip {
namespace {

using testing::build_zip;
using testing::extra_field;
using testing::le32_bytes;
using testing::placeholder_model;
using testing::voice_model_fixture;
using testing::ZipEntrySpec;

// Follows the source links from the outermost error inwards, so the first element is what
// message() gives and the last is the root cause. A null cause gives an empty list.
std::vector<std::string> chain(const Cause& cause) {
  std::vector<std::string> out;
  for (const ErrorSource* link = cause.get(); link != nullptr; link = link->source()) {
    out.push_back(link->message());
  }
  return out;
}

// An archive opened from a fixture file.
struct OpenedFile {
  // The reader is opened on this source, and later reads are given only the reader, so the source
  // has to live at least as long. Members are destroyed in reverse order, which puts the reader
  // first.
  std::unique_ptr<FileSource> file;
  std::unique_ptr<ZipReader> reader;
  Cause failure;
};

// The failure of a reading, or null when it succeeded.
template <class T>
Cause failure_of(const CauseOr<T>& result) {
  // Returns the cause by value, so it stays usable after a temporary result passed in by the
  // caller is gone.
  return result ? nullptr : result.error();
}

OpenedFile open_fixture(const std::string& name) {
  OpenedFile out;
  CauseOr<std::unique_ptr<FileSource>> file = FileSource::open(voice_model_fixture(name));
  if (!file) {
    ADD_FAILURE() << "cannot open fixture " << name << ": " << file.error()->message();
    return out;
  }
  // The source moves to its final owner before the reader is opened on it. The object itself stays
  // at one address on the heap, so returning the struct does not disturb the reader.
  out.file = std::move(file).value();
  CauseOr<std::unique_ptr<ZipReader>> reader = open_zip_reader(*out.file);
  // Read from the result before the next line moves the reader out of it.
  out.failure = failure_of(reader);
  if (reader) out.reader = std::move(reader).value();
  return out;
}

// The loop does not stop at a match, so the last entry with the name wins. An entry without a name
// text never matches, because an empty optional differs from every string.
std::optional<std::size_t> index_of(const ZipReader& reader, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < reader.entries().size(); ++i) {
    if (reader.entries()[i].name_text == name) found = i;
  }
  return found;
}

// A missing or unreadable entry marks the test as failed and yields an empty string, so callers
// can compare the result directly and still run to the end.
std::string read_named(ZipReader& reader, const std::string& name) {
  auto index = index_of(reader, name);
  if (!index) {
    ADD_FAILURE() << "no entry " << name;
    return {};
  }
  CauseOr<EntryBytes> bytes = read_zip_entry(reader, *index);
  if (!bytes) {
    ADD_FAILURE() << name << ": " << bytes.error()->message();
    return {};
  }
  return std::string(bytes->begin(), bytes->end());
}

// In-memory archives, for faults that are easier built than shipped.
struct InMemory {
  // The source gets only a view of these characters, which owns nothing. The string is therefore
  // declared before the source, filled before it is built and destroyed after it.
  std::string bytes;
  std::unique_ptr<MemorySource> source;
  std::unique_ptr<ZipReader> reader;
  Cause failure;
  explicit InMemory(std::string archive) : bytes(std::move(archive)) {
    source = std::make_unique<MemorySource>(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    CauseOr<std::unique_ptr<ZipReader>> opened = open_zip_reader(*source);
    failure = failure_of(opened);
    if (opened) reader = std::move(opened).value();
  }
  // Needs an archive that opened, so tests check failure first. On success the contents go to out,
  // if one is given; on failure out keeps its old value. Returns null when the entry was read.
  Cause read(std::size_t index, std::string* out = nullptr) {
    CauseOr<EntryBytes> data = read_zip_entry(*reader, index);
    if (out && data) out->assign(data->begin(), data->end());
    return failure_of(data);
  }
};

TEST(ZipReader, ReadsStoredAndDeflatedEntriesOfTheValidArchive) {
  OpenedFile opened = open_fixture("valid.qlm");
  // The message is streamed only if the assertion fails, and then the cause is not null.
  ASSERT_EQ(opened.failure, nullptr) << opened.failure->message();
  ZipReader& reader = *opened.reader;
  ASSERT_EQ(reader.entries().front().name_text, "manifest.json");
  EXPECT_EQ(reader.entries().front().compression, Compression::Stored);
  EXPECT_EQ(reader.entries()[*index_of(reader, "decode.onnx")].compression, Compression::Deflate);
  EXPECT_EQ(reader.entries()[*index_of(reader, "sf_decode.onnx")].compression, Compression::Stored);
  for (const char* name : {"decode.onnx", "sf_decode.onnx", "duration.onnx"}) {
    EXPECT_EQ(read_named(reader, name), placeholder_model(name)) << name;
  }
  // The same contents stored in two ways must read alike. The check for emptiness matters because
  // read_named gives an empty string on failure, and two empty strings would compare equal.
  std::string stored = read_named(reader, "same_stored.bin");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored, read_named(reader, "same_deflated.bin"));
}

// The valid archive serves as the reference, so the expected contents do not have to be repeated
// here. Two fixtures with other size fields must give the same bytes for both documents and two of
// the models.
TEST(ZipReader, Zip64AndTooSmallDeclaredSizesReadLikeTheValidArchive) {
  OpenedFile valid = open_fixture("valid.qlm");
  ASSERT_EQ(valid.failure, nullptr);
  for (const char* fixture : {"zip64.qlm", "small_declared_size.qlm"}) {
    OpenedFile other = open_fixture(fixture);
    ASSERT_EQ(other.failure, nullptr) << fixture << ": " << other.failure->message();
    for (const char* name : {"manifest.json", "metas.json", "decode.onnx", "intonation.onnx"}) {
      EXPECT_EQ(read_named(*other.reader, name), read_named(*valid.reader, name))
          << fixture << " " << name;
    }
  }
}

// Each of these faults is reported by opening, before any entry is read, so only the failure is
// looked at. An unsupported compression method belongs here too, even though it concerns a single
// entry.
TEST(ZipReader, RefusesArchivesItCannotOpen) {
  const std::string no_end = "unable to locate the end of central directory record";
  const std::string split = "feature not supported: 'Spanned/split files'";
  struct Case {
    const char* fixture;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"empty.qlm", no_end},
           {"not_a_zip.qlm", no_end},
           {"truncated_end_record.qlm", no_end},
           {"truncated_directory.qlm", no_end},
           {"truncated_half.qlm", no_end},
           {"split.qlm", split},
           {"split_entry_count.qlm", split},
           {"unsupported_method.qlm", "compression not supported: 12"},
       }) {
    OpenedFile opened = open_fixture(c.fixture);
    ASSERT_NE(opened.failure, nullptr) << c.fixture;
    EXPECT_EQ(opened.failure->message(), c.message) << c.fixture;
  }
}

// Opening does not look at an entry's data or its local header, so both archives open and the
// fault appears when entry 0 is read. It stays with that entry: others in the same archive still
// read correctly.
TEST(ZipReader, ChecksEachEntryAsItIsRead) {
  OpenedFile bad_crc = open_fixture("bad_crc_manifest.qlm");
  ASSERT_EQ(bad_crc.failure, nullptr);
  Cause e = failure_of(read_zip_entry(*bad_crc.reader, 0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message(), "a computed CRC32 value did not match the expected value");

  OpenedFile zeros = open_fixture("local_header_zeros.qlm");
  ASSERT_EQ(zeros.failure, nullptr);
  e = failure_of(read_zip_entry(*zeros.reader, 0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message(), "Encountered an unexpected header (actual: 0x0, expected: 0x4034b50).");
  // The other entries of that archive are sound.
  EXPECT_EQ(read_named(*zeros.reader, "decode.onnx"), placeholder_model("decode.onnx"));

  // An index equal to the number of entries is the first one out of range. It must come back as an
  // error and not reach past the end of the list.
  e = failure_of(read_zip_entry(*zeros.reader, zeros.reader->entries().size()));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message(), "entry index was out of bounds");
}

TEST(ZipReader, RefusesAnEntryLargerThanItsLimitAsSoonAsItIs) {
  // 200 KiB, so that the output buffer grows several times before the limit.
  const std::string data(200 * 1024, 'x');
  for (bool deflate : {false, true}) {
    ZipEntrySpec entry("e", data);
    entry.deflate = deflate;
    // A directory that understates the size does not hide the excess.
    entry.uncompressed_size = 10;
    InMemory zip(build_zip({entry}));
    ASSERT_EQ(zip.failure, nullptr);
    // The limit is inclusive: 204800 bytes pass a limit of 204800, and the loop below shows that
    // 204799 is refused. The same reader serves all these reads, so a refused read must leave it
    // usable.
    CauseOr<EntryBytes> bytes = read_zip_entry(*zip.reader, 0, data.size());
    ASSERT_TRUE(bytes) << deflate;
    EXPECT_EQ(bytes->size(), data.size());
    for (std::uint64_t limit :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{data.size() - 1}}) {
      Cause e = failure_of(read_zip_entry(*zip.reader, 0, limit));
      ASSERT_NE(e, nullptr) << deflate << " " << limit;
      EXPECT_EQ(e->message(),
                "the entry is larger than the limit of " + std::to_string(limit) + " bytes");
    }
  }
}

TEST(ZipReader, ReadsLargeEntriesWholeWhateverSizeTheDirectoryDeclares) {
  // Several read pieces and several buffer growths; half noise, half runs.
  std::string data(3 * 1024 * 1024 + 77, '\0');
  // A fixed seed gives the same data on every run. The multiplication wraps around at 32 bits,
  // which is well defined for an unsigned type.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < data.size(); ++i) {
    state = state * 1103515245u + 12345u;
    // Each 2048 bytes hold 1024 bytes of noise, then 1024 equal ones. At i = 5000 the remainder is
    // 904, so the byte is noise; at i = 5200 it is 1104, so the byte is 5200 / 4096 = 1.
    data[i] = static_cast<char>(i % 2048 < 1024 ? state >> 24 : i / 4096);
  }
  for (bool deflate : {false, true}) {
    // Once without an override of the declared size and once with 1, far below the real 3145805
    // bytes. The contents must come out whole either way.
    for (std::optional<std::uint32_t> declared :
         {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(1)}) {
      ZipEntrySpec entry("big", data);
      entry.deflate = deflate;
      entry.uncompressed_size = declared;
      InMemory zip(build_zip({entry}));
      ASSERT_EQ(zip.failure, nullptr);
      std::string read;
      ASSERT_EQ(zip.read(0, &read), nullptr) << deflate;
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of several
      // megabytes on a mismatch.
      EXPECT_TRUE(read == data) << deflate << " " << declared.has_value();
    }
  }
}

// An entry keeps its raw name bytes in any case; the text is set only when the bytes can be
// interpreted. The legacy name gets a text from its Unicode path field, but none without it, and
// none in the fixture that has the UTF-8 flag.
TEST(ZipReader, GivesNamesTextByTheFlagTheUnicodePathOrPlainAscii) {
  OpenedFile plain = open_fixture("sjis_name.qlm");
  OpenedFile unicode = open_fixture("sjis_name_unicode_path.qlm");
  OpenedFile flagged = open_fixture("sjis_name_utf8_flag.qlm");
  for (OpenedFile* f : {&plain, &unicode, &flagged}) ASSERT_EQ(f->failure, nullptr);
  const std::string sjis = "\x83\x66\x83\x52\x81\x5b\x83\x68.onnx";
  EXPECT_EQ(plain.reader->entries().back().name_bytes, sjis);
  EXPECT_EQ(plain.reader->entries().back().name_text, std::nullopt);
  EXPECT_EQ(unicode.reader->entries().back().name_text, "デコード.onnx");
  EXPECT_EQ(flagged.reader->entries().back().name_text, std::nullopt);
  // A name without text is still read by its position.
  CauseOr<EntryBytes> bytes = read_zip_entry(*plain.reader, plain.reader->entries().size() - 1);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), placeholder_model("デコード.onnx"));
}

TEST(ZipReader, NameTextRule) {
  // The CRC is computed over the name that the field claims to describe. Passing the entry's
  // stored name makes the field match, and passing another string such as "other" makes one that
  // has to be ignored.
  auto path_field = [](std::uint8_t version, std::string_view stored, std::string name) {
    return UnicodePathField{
        version,
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored.data()),
                                         static_cast<uInt>(stored.size()))),
        std::move(name)};
  };
  const std::string sjis = "\x83\x66.onnx";
  const std::string bad_utf8 = "\xff\xfe";
  struct Case {
    std::string stored;
    bool flag;
    std::vector<UnicodePathField> fields;
    std::optional<std::string> text;
  };
  // The flag is looked at first: with it, the stored bytes must be valid UTF-8 or there is no
  // text. Without it, the first field with version 1 and a matching CRC is tried, and after that
  // only a plain ASCII name counts. So a.onnx with a matching but malformed field stays a.onnx and
  // does not become b.onnx from the second field.
  for (const Case& c : std::vector<Case>{
           {"a.onnx", false, {}, "a.onnx"},
           {"a.onnx", true, {}, "a.onnx"},
           {"デ.onnx", true, {}, "デ.onnx"},
           {sjis, false, {}, std::nullopt},
           {sjis, false, {path_field(1, sjis, "デ.onnx")}, "デ.onnx"},
           // Wrong version or CRC: not used.
           {sjis, false, {path_field(2, sjis, "デ.onnx")}, std::nullopt},
           {sjis, false, {path_field(1, "other", "デ.onnx")}, std::nullopt},
           {"a.onnx", false, {path_field(1, "other", "b.onnx")}, "a.onnx"},
           // The first matching field decides; a bad one falls back to the ASCII rule.
           {"a.onnx",
            false,
            {path_field(1, "a.onnx", bad_utf8), path_field(1, "a.onnx", "b.onnx")},
            "a.onnx"},
           {sjis, false, {path_field(1, sjis, bad_utf8)}, std::nullopt},
           // With the flag the extra fields do not count.
           {sjis, true, {path_field(1, sjis, "デ.onnx")}, std::nullopt},
           {"a\xed\xa0\x80", true, {}, std::nullopt},  // a surrogate
           {"a\xc0\xaf", true, {}, std::nullopt},      // an overlong form
       }) {
    EXPECT_EQ(entry_name_text(c.stored, c.flag, c.fields), c.text) << c.stored;
  }
}

TEST(ZipReader, RefusesBadExtraFields) {
  struct Case {
    std::string extra;
    std::string message;
  };
  // The first field is written by hand because its size is false: it declares 9 bytes and 4
  // follow. Its literal is split after \x00, since a hexadecimal escape would otherwise swallow
  // the letters abcd, and the length 8 keeps the zero byte. The second field holds 3 bytes, too
  // few for a version byte and a 4-byte CRC.
  for (const Case& c : std::vector<Case>{
           {std::string("\x75\x70\x09\x00"
                        "abcd",
                        8),
            "extra field size was indicated to be 9 but only 4 bytes remain"},
           {extra_field(0x7075,
                        "\x01"
                        "ab"),
            "Info-ZIP Unicode Path Extra Field was incomplete"},
           {extra_field(0x6375, ""), "Info-ZIP Unicode Comment Extra Field was incomplete"},
       }) {
    ZipEntrySpec entry("a", "x");
    // The field goes into the central directory, which is parsed on opening, so the failure is
    // there before any read.
    entry.central_extra = c.extra;
    InMemory archive(build_zip({entry}));
    ASSERT_NE(archive.failure, nullptr);
    EXPECT_EQ(archive.failure->message(), c.message);
  }
  // A ZIP64 field must hold the 64-bit value of every field that is all-ones.
  ZipEntrySpec short_zip64("a", "x");
  short_zip64.central_extra = extra_field(0x0001, "1234");
  // All-ones in the 32-bit field sends the reader to the ZIP64 field for an 8-byte value, and only
  // 4 bytes are there.
  short_zip64.uncompressed_size = 0xFFFFFFFF;
  InMemory zip64(build_zip({short_zip64}));
  ASSERT_NE(zip64.failure, nullptr);
  EXPECT_EQ(zip64.failure->message(), "zip64 extended information field was incomplete");
  // Unknown fields are kept out of the way.
  ZipEntrySpec timestamp("a", "x");
  timestamp.central_extra = extra_field(0x5455, "t");
  InMemory unknown(build_zip({timestamp}));
  ASSERT_EQ(unknown.failure, nullptr);
}

TEST(ZipReader, ReportsDamagedAndCutOffEntryData) {
  // Damaged deflate data.
  ZipEntrySpec garbage("a", "x");
  garbage.deflate = true;
  // These bytes take the place of the compressed data while the entry stays marked as deflated, so
  // the reader tries to inflate them.
  garbage.stored_data = std::string("\xff\xff\xff\xff", 4);
  InMemory damaged(build_zip({garbage}));
  ASSERT_EQ(damaged.failure, nullptr);
  Cause e = damaged.read(0);
  ASSERT_NE(e, nullptr);
  // The outer error repeats the inner message after its own prefix, so the same text appears in
  // both links.
  EXPECT_EQ(chain(e), (std::vector<std::string>{
                          "an upstream reader returned an error: deflate decompression error",
                          "deflate decompression error"}));
  // A deflate stream that ends early.
  ZipEntrySpec early_end("a", std::string(1000, 'x'));
  early_end.deflate = true;
  early_end.stored_data = std::string("\x4b", 1);
  InMemory cut(build_zip({early_end}));
  ASSERT_EQ(cut.failure, nullptr);
  e = cut.read(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message(), "an upstream reader returned an error: unexpected end of file");
}

TEST(ZipReader, DeflatedEntriesReadWholeAcrossOutputSteps) {
  // Highly compressible data: the last input bytes can hold output that only fits in a
  // later round, after every compressed byte was consumed.
  std::string varied;
  // Letters in steps of 7 that shift by one more every 1000 characters: i = 0 gives a, i = 1 gives
  // h, and i = 1000 gives 7001 % 26 = 7, again h. The text compresses well without being a single
  // run.
  for (int i = 0; i < 300000; ++i) varied += static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  struct Case {
    char fill;
    std::size_t size;
  };
  // The sizes lie on and around multiples of 65536, where output can end exactly with a step or
  // spill just over it; 258 is the longest match in deflate. The fill v selects the varied text,
  // and its size of 0 is not used.
  for (const Case c : {Case{'\0', 65536}, Case{'\0', 65536 + 1}, Case{'\0', 65536 + 258},
                       Case{'\0', 2 * 65536 + 100}, Case{'x', 3 * 65536 - 1}, Case{'x', 1 << 20},
                       Case{'\0', (1 << 20) + 12345}, Case{'v', 0}}) {
    std::string content = c.fill == 'v' ? varied : std::string(c.size, c.fill);
    ZipEntrySpec entry("a", content);
    entry.deflate = true;
    InMemory archive(build_zip({entry}));
    ASSERT_EQ(archive.failure, nullptr);
    std::string data;
    Cause e = archive.read(0, &data);
    ASSERT_EQ(e, nullptr) << content.size() << ": " << e->message();
    EXPECT_EQ(data.size(), content.size());
    EXPECT_TRUE(data == content) << content.size();
  }
}

TEST(ZipReader, HugeDeclaredSizesDoNotDecideAllocations) {
  // A ZIP64 field declaring 2^64-1 uncompressed bytes for one stored byte.
  std::string huge(8, '\xff');
  ZipEntrySpec declared("a", "x");
  declared.central_extra = extra_field(0x0001, huge);
  // The all-ones value makes the reader take the size from the ZIP64 field. The entry then claims
  // 2^64-1 bytes, yet reading must return the single byte that is there, so the declared size can
  // be neither reserved in advance nor required of the data.
  declared.uncompressed_size = 0xFFFFFFFF;
  InMemory archive(build_zip({declared}));
  ASSERT_EQ(archive.failure, nullptr);
  EXPECT_EQ(archive.reader->entries()[0].uncompressed_size, UINT64_MAX);
  std::string data;
  ASSERT_EQ(archive.read(0, &data), nullptr);
  EXPECT_EQ(data, "x");

  // A stored entry whose compressed size runs past the end of the file.
  std::string bytes = build_zip({ZipEntrySpec("a", "xyz")});
  // Compressed size field of the central header: after the 30+1+3 local bytes, at +20.
  bytes.replace(34 + 20, 4, le32_bytes(0x7FFFFFFF));
  InMemory past_end(bytes);
  ASSERT_EQ(past_end.failure, nullptr);
  Cause e = past_end.read(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message(), "an upstream reader returned an error: unexpected end of file");

  // An end record that declares 65535 entries in a tiny file.
  std::string many = build_zip({ZipEntrySpec("a", "x")});
  // The end record is 22 bytes long without a comment, so 14 from the end is its offset 8, where
  // the entry count for this disk and the total count follow each other. Both become 65535 and so
  // still agree with each other.
  many.replace(many.size() - 14, 4, std::string("\xff\xff\xff\xff", 4));
  InMemory too_many(many);
  ASSERT_NE(too_many.failure, nullptr);
}

TEST(ZipReader, DirectoryRecordsMustHaveTheirSignature) {
  std::string bytes = build_zip({ZipEntrySpec("a", "x")});
  // Point the directory offset at the local header.
  bytes.replace(bytes.size() - 6, 4, le32_bytes(0));
  InMemory archive(bytes);
  ASSERT_NE(archive.failure, nullptr);
  EXPECT_EQ(archive.failure->message(),
            "Encountered an unexpected header (actual: 0x4034b50, expected: 0x2014b50).");
}

}  // namespace
}  // namespace quorlith::zip

/*
 * Parses one directory header in the order its parts lie in the file: fixed fields, name, extra
 * fields, comment. After a successful call the input stands just past the comment, so calling
 * again reads the next header. The fixed 32-bit sizes and offset go into the record first, and a
 * ZIP64 extra field then overwrites those that hold all-ones. Unicode Path fields are gathered on
 * the way and weighed at the end, when the name's text is chosen.
 */
#include "core/zip/central_directory.h"

#include <array>
#include <string>
#include <vector>

#include "core/zip/name_text.h"
#include "core/zip/zip_error.h"

namespace quorlith::zip {
namespace {

constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::uint16_t kUtf8Flag = 1u << 11;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kUnicodeCommentId = 0x6375;
constexpr std::uint16_t kUnicodePathId = 0x7075;

CauseOr<std::string> read_text(BufferedSource& input, std::size_t size) {
  std::string text(size, '\0');
  QL_TRY(input.read_exact(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  return text;
}

// The 64-bit values of a ZIP64 extended information field, present in this order for
// exactly the fixed fields that hold all-ones.
CauseOr<void> apply_zip64(std::span<const std::uint8_t> data, std::uint32_t uncompressed32,
                          std::uint32_t compressed32, std::uint32_t offset32, std::uint16_t disk16,
                          EntryRecord* record) {
  // Advances only by sizes already checked against the data, so data.size() - at cannot wrap.
  std::size_t at = 0;
  auto take = [&](std::size_t size, std::uint64_t* value) {
    if (data.size() - at < size) return false;
    *value = size == 8 ? le64(data.data() + at) : le32(data.data() + at);
    at += size;
    return true;
  };
  // The disk number is taken only to prove that it is present; its value is dropped.
  std::uint64_t unused_disk = 0;
  // The order of these tests is the layout of the data. If only compressed32 and offset32 are
  // all-ones, bytes 0 to 7 are the compressed size and bytes 8 to 15 the offset.
  if (uncompressed32 == 0xFFFFFFFF && !take(8, &record->uncompressed_size)) {
    return ZipError::zip64_extra_incomplete();
  }
  if (compressed32 == 0xFFFFFFFF && !take(8, &record->compressed_size)) {
    return ZipError::zip64_extra_incomplete();
  }
  if (offset32 == 0xFFFFFFFF && !take(8, &record->local_header_offset)) {
    return ZipError::zip64_extra_incomplete();
  }
  if (disk16 == 0xFFFF && !take(4, &unused_disk)) return ZipError::zip64_extra_incomplete();
  return {};
}

}  // namespace

CauseOr<EntryRecord> read_central_directory_record(BufferedSource& input) {
  std::array<std::uint8_t, kDirectoryHeaderSize> header{};
  QL_TRY(input.read_exact(header));
  const std::uint8_t* h = header.data();
  std::uint32_t signature = le32(h);
  if (signature != kDirectorySignature) {
    return ZipError::unexpected_header(signature, kDirectorySignature);
  }
  std::uint16_t flags = le16(h + 8);
  std::uint16_t method = le16(h + 10);
  std::uint32_t crc = le32(h + 16);
  std::uint32_t compressed32 = le32(h + 20);
  std::uint32_t uncompressed32 = le32(h + 24);
  std::uint16_t name_length = le16(h + 28);
  std::uint16_t extra_length = le16(h + 30);
  std::uint16_t comment_length = le16(h + 32);
  std::uint16_t disk16 = le16(h + 34);
  std::uint32_t offset32 = le32(h + 42);

  EntryRecord record;
  // Read before the method is judged, so a name cut short is reported ahead of an unsupported
  // method.
  QL_TRY_ASSIGN(record.name_bytes, read_text(input, name_length));
  if (method == 0) {
    record.compression = Compression::Stored;
  } else if (method == 8) {
    record.compression = Compression::Deflate;
  } else {
    return ZipError::unsupported_compression(method);
  }
  record.crc32 = crc;
  // Without a ZIP64 field an all-ones value stays in the record as the plain number 4294967295.
  record.compressed_size = compressed32;
  record.uncompressed_size = uncompressed32;
  record.local_header_offset = offset32;

  std::vector<std::uint8_t> extra(extra_length);
  QL_TRY(input.read_exact(extra));
  std::vector<UnicodePathField> unicode_paths;
  bool zip64_seen = false;
  std::size_t at = 0;
  // Each field starts with a 2-byte id and a 2-byte size; one to three leftover bytes at the end
  // are ignored.
  while (extra.size() - at >= 4) {
    std::uint16_t id = le16(&extra[at]);
    std::size_t size = le16(&extra[at + 2]);
    at += 4;
    std::size_t remaining = extra.size() - at;
    // Keeps at within extra.size(), so the subtraction in the loop condition cannot wrap. With 10
    // extra bytes and a first size of 8, remaining is 6 and the record is refused.
    if (size > remaining) return ZipError::extra_field_size(size, remaining);
    std::span<const std::uint8_t> data(extra.data() + at, size);
    at += size;
    // Only the first ZIP64 field counts; a second one matches no branch and is passed over like an
    // unknown id.
    if (id == kZip64ExtraId && !zip64_seen) {
      zip64_seen = true;
      QL_TRY(apply_zip64(data, uncompressed32, compressed32, offset32, disk16, &record));
    } else if (id == kUnicodePathId) {
      // A version byte and a 4-byte CRC-32 come before the name, which may itself be empty.
      if (data.size() < 5) return ZipError::unicode_path_incomplete();
      unicode_paths.push_back(
          {data[0], le32(data.data() + 1), std::string(data.begin() + 5, data.end())});
    } else if (id == kUnicodeCommentId) {
      if (data.size() < 5) return ZipError::unicode_comment_incomplete();
    }
  }

  // Read to be sure it is there; not kept.
  QL_TRY(read_text(input, comment_length));

  record.name_text = entry_name_text(record.name_bytes, (flags & kUtf8Flag) != 0, unicode_paths);
  return record;
}

}  // namespace quorlith::zip

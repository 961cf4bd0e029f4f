/*
 * Finds where the central directory starts and how many entries it has by loading the file's tail
 * and scanning it. The plain end record gives the first values; a ZIP64 locator directly in front
 * of it, if its signature matches, leads to a second record that can replace them. The
 * split-archive check runs last, on the merged values. The input is left where the last read
 * ended, so a caller must seek to the returned offset before reading headers.
 */
#include "core/zip/end_of_central_directory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/zip/zip_error.h"

namespace quorlith::zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Every field is 64 bits wide so that plain and ZIP64 values fit the same record.
struct EndRecord {
  std::uint64_t disk = 0;
  std::uint64_t directory_disk = 0;
  std::uint64_t entries_on_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_offset = 0;
};

}  // namespace

CauseOr<CentralDirectoryLocation> locate_central_directory(BufferedSource& input,
                                                           std::uint64_t file_length) {
  if (file_length < kEndSize) return ZipError::end_record_not_found();
  // At most 22 + 65535 = 65557 bytes: the end record followed by the longest comment.
  std::uint64_t window = std::min<std::uint64_t>(file_length, kEndSize + kMaxCommentSize);
  std::vector<std::uint8_t> tail(window);
  std::uint64_t tail_start = file_length - window;
  QL_TRY(input.seek(tail_start));
  QL_TRY(input.read_exact(tail));

  // The last signature whose whole record fits before the end of the file.
  std::size_t found = tail.size();
  // The condition decrements before the body runs, so the first i is tail.size() - 22 and the last
  // is 0. A 22-byte file starts at 1 and tests offset 0 alone.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEndSignature) {
      found = i;
      break;
    }
  }
  if (found == tail.size()) return ZipError::end_record_not_found();
  const std::uint8_t* end = &tail[found];
  std::uint64_t end_position = tail_start + found;

  std::uint16_t disk16 = le16(end + 4);
  std::uint16_t directory_disk16 = le16(end + 6);
  std::uint16_t entries_on_disk16 = le16(end + 8);
  std::uint16_t entries16 = le16(end + 10);
  std::uint32_t offset32 = le32(end + 16);
  EndRecord record{disk16, directory_disk16, entries_on_disk16, entries16, offset32};

  // An end record that starts before byte 20 leaves no room for a locator, and the subtraction
  // below would wrap.
  if (end_position >= kZip64LocatorSize) {
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    QL_TRY(input.seek(end_position - kZip64LocatorSize));
    QL_TRY(input.read_exact(locator));
    if (le32(locator.data()) == kZip64LocatorSignature) {
      std::array<std::uint8_t, kZip64EndSize> zip64{};
      QL_TRY(input.seek(le64(locator.data() + 8)));
      QL_TRY(input.read_exact(zip64));
      std::uint32_t signature = le32(zip64.data());
      if (signature != kZip64EndSignature) {
        return ZipError::unexpected_header(signature, kZip64EndSignature);
      }
      // Each field is decided by itself, so a record may mix plain and ZIP64 values.
      if (disk16 == 0xFFFF) record.disk = le32(zip64.data() + 16);
      if (directory_disk16 == 0xFFFF) record.directory_disk = le32(zip64.data() + 20);
      if (entries_on_disk16 == 0xFFFF) record.entries_on_disk = le64(zip64.data() + 24);
      if (entries16 == 0xFFFF) record.entries = le64(zip64.data() + 32);
      if (offset32 == 0xFFFFFFFF) record.directory_offset = le64(zip64.data() + 48);
    }
  }

  if (record.disk != record.directory_disk || record.entries_on_disk != record.entries) {
    return ZipError::split_archive();
  }
  return CentralDirectoryLocation{record.directory_offset, record.entries};
}

}  // namespace quorlith::zip

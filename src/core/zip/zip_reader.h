#pragma once

// Our ZIP reader: the central directory of an archive, and its entries read whole.
//
//   QL_TRY_ASSIGN(std::unique_ptr<ZipReader> reader, open_zip_reader(file));
//   QL_TRY_ASSIGN(EntryBytes bytes, read_zip_entry(*reader, index));
//
// Stored and deflate entries only; every entry read is checked against its CRC-32.
// Sizes the archive declares never decide an allocation on their own: buffers are
// bounded by the bytes the file really holds. Failures are ZipError causes.
// A reader is used by one read at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "core/zip/byte_source.h"
#include "core/zip/entry_bytes.h"
#include "core/zip/entry_record.h"

namespace quorlith::zip {

class ZipReader {
 public:
  ZipReader(ByteSource& file, std::uint64_t file_length, std::vector<EntryRecord> entries)
      : file_(file), file_length_(file_length), entries_(std::move(entries)) {}
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // In central-directory order, position 0 first.
  const std::vector<EntryRecord>& entries() const { return entries_; }
  ByteSource& file() { return file_; }
  std::uint64_t file_length() const { return file_length_; }

 private:
  ByteSource& file_;  // borrowed
  std::uint64_t file_length_;
  std::vector<EntryRecord> entries_;
};

// Reads the end records and the whole central directory of `file`, which must outlive
// the reader. One bad record, or an entry of any method but stored and deflate, fails it.
CauseOr<std::unique_ptr<ZipReader>> open_zip_reader(ByteSource& file);

inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// The uncompressed bytes of the entry at a central-directory position, CRC-32 checked.
// The local header supplies only its signature and its two length fields. An entry that
// yields more than `limit` bytes fails with "entry too large" as soon as it does.
CauseOr<EntryBytes> read_zip_entry(ZipReader& reader, std::size_t index,
                                   std::uint64_t limit = kNoSizeLimit);

}  // namespace quorlith::zip

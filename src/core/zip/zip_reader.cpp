/*
 * Loads a ZIP directory into memory: the file's length leads to the directory's location, a seek
 * goes there, and the records are read one after another. The reader is built once all of them
 * have parsed, so a failure returns its cause and no partial list.
 */
#include "core/zip/zip_reader.h"

#include <algorithm>
#include <new>

#include "core/zip/buffered_source.h"
#include "core/zip/central_directory.h"
#include "core/zip/end_of_central_directory.h"
#include "core/zip/io_error.h"
#include "core/zip/zip_error.h"

namespace quorlith::zip {
namespace {

constexpr std::size_t kMinDirectoryRecordSize = 46;

CauseOr<std::unique_ptr<ZipReader>> read_directory(ByteSource& file) {
  CauseOr<std::uint64_t> length = file.length();
  if (!length) return ZipError::upstream(std::move(length).error());
  const std::uint64_t file_length = *length;
  // The buffer lives for this call alone; the reader built below refers to `file`, not to `input`.
  BufferedSource input(file);
  QL_TRY_ASSIGN(const CentralDirectoryLocation location,
                locate_central_directory(input, file_length));

  // With a 1000-byte file and a declared count of 65535, room is reserved for 1000 / 46 = 21
  // records.
  std::vector<EntryRecord> entries;
  // The declared count is not trusted: every record takes at least 46 bytes of the file.
  entries.reserve(
      std::min<std::uint64_t>(location.entry_count, file_length / kMinDirectoryRecordSize));
  QL_TRY(input.seek(location.offset));
  for (std::uint64_t i = 0; i < location.entry_count; ++i) {
    QL_TRY_ASSIGN(EntryRecord record, read_central_directory_record(input));
    entries.push_back(std::move(record));
  }
  return std::make_unique<ZipReader>(file, file_length, std::move(entries));
}

}  // namespace

CauseOr<std::unique_ptr<ZipReader>> open_zip_reader(ByteSource& file) {
  try {
    return read_directory(file);
  } catch (const std::bad_alloc&) {
    return ZipError::upstream(out_of_memory());
  }
}

}  // namespace quorlith::zip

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

Cause read_directory(ByteSource& file, std::unique_ptr<ZipReader>* out) {
  std::uint64_t file_length = 0;
  if (Cause e = file.length(&file_length)) return ZipError::upstream(std::move(e));
  BufferedSource input(file);
  CentralDirectoryLocation location;
  if (Cause e = locate_central_directory(input, file_length, &location)) return e;

  std::vector<EntryRecord> entries;
  // The declared count is not trusted: every record takes at least 46 bytes of the file.
  entries.reserve(
      std::min<std::uint64_t>(location.entry_count, file_length / kMinDirectoryRecordSize));
  if (Cause e = input.seek(location.offset)) return e;
  for (std::uint64_t i = 0; i < location.entry_count; ++i) {
    EntryRecord record;
    if (Cause e = read_central_directory_record(input, &record)) return e;
    entries.push_back(std::move(record));
  }
  *out = std::make_unique<ZipReader>(file, file_length, std::move(entries));
  return nullptr;
}

}  // namespace

Cause open_zip_reader(ByteSource& file, std::unique_ptr<ZipReader>* out) {
  try {
    return read_directory(file, out);
  } catch (const std::bad_alloc&) {
    return ZipError::upstream(out_of_memory());
  }
}

}  // namespace quorlith::zip

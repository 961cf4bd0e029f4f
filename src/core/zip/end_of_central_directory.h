#pragma once

// Locating the end of the central directory, with its ZIP64 record when present.

#include <cstdint>

#include "core/zip/buffered_source.h"

namespace quorlith::zip {

struct CentralDirectoryLocation {
  std::uint64_t offset = 0;
  std::uint64_t entry_count = 0;
};

// Searches the file's tail backwards for the end record, takes the ZIP64 record's values
// where the plain record holds all-ones, and refuses an archive split over disks.
CauseOr<CentralDirectoryLocation> locate_central_directory(BufferedSource& input,
                                                           std::uint64_t file_length);

}  // namespace quorlith::zip

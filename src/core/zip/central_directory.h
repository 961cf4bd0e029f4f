#pragma once

// Reading central-directory file headers.

#include <cstdint>

#include "core/zip/buffered_source.h"
#include "core/zip/entry_record.h"

namespace quorlith::zip {

// Reads one central-directory file header at the input's position, with its name, extra
// fields and comment, and applies the ZIP64 values and the name-text rule.
CauseOr<EntryRecord> read_central_directory_record(BufferedSource& input);

}  // namespace quorlith::zip

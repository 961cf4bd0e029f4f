#pragma once

// One central-directory record, with what the voice model files use of it.

#include <cstdint>
#include <optional>
#include <string>

namespace quorlith::zip {

enum class Compression : std::uint8_t { Stored, Deflate };

struct EntryRecord {
  std::string name_bytes;                // the stored name, raw
  std::optional<std::string> name_text;  // present only when the name has a text form
  Compression compression = Compression::Stored;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

}  // namespace quorlith::zip

#pragma once

// How a stored entry name becomes text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlith::zip {

bool is_valid_utf8(std::string_view bytes);

// An Info-ZIP Unicode Path extra field (0x7075).
struct UnicodePathField {
  std::uint8_t version = 0;
  std::uint32_t name_crc32 = 0;
  std::string name;
};

// The name's text: with the UTF-8 flag set, the stored bytes when they are valid UTF-8;
// otherwise the first version-1 Unicode Path field whose CRC-32 matches the stored bytes,
// when its name is valid UTF-8; otherwise the stored bytes when they are plain ASCII.
std::optional<std::string> entry_name_text(std::string_view stored, bool utf8_flag,
                                           const std::vector<UnicodePathField>& unicode_paths);

}  // namespace quorlith::zip

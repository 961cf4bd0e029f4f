#include "core/zip/name_text.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace quorlith::zip {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::optional<std::string> entry_name_text(std::string_view stored, bool utf8_flag,
                                           const std::vector<UnicodePathField>& unicode_paths) {
  if (utf8_flag) {
    if (is_valid_utf8(stored)) return std::string(stored);
    return std::nullopt;
  }
  std::uint32_t stored_crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
  for (const UnicodePathField& field : unicode_paths) {
    if (field.version != 1 || field.name_crc32 != stored_crc) continue;
    if (is_valid_utf8(field.name)) return field.name;
    break;
  }
  bool ascii = std::all_of(stored.begin(), stored.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(stored);
  return std::nullopt;
}

}  // namespace quorlith::zip

/*
 * Decides whether a stored name has a text form, using a checksum of the stored bytes to tell
 * which Unicode Path field belongs to them.
 */
#include "core/zip/name_text.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"

namespace quorlith::zip {

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t ignored;
    std::size_t len = utf8_decode(bytes, i, &ignored);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> entry_name_text(std::string_view stored, bool utf8_flag,
                                           const std::vector<UnicodePathField>& unicode_paths) {
  if (utf8_flag) {
    // A set flag is final: invalid bytes give no text, and the Unicode Path fields are not
    // consulted.
    if (is_valid_utf8(stored)) return std::string(stored);
    return std::nullopt;
  }
  std::uint32_t stored_crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
  for (const UnicodePathField& field : unicode_paths) {
    if (field.version != 1 || field.name_crc32 != stored_crc) continue;
    if (is_valid_utf8(field.name)) return field.name;
    // The first matching field ends the search even when its name is invalid; the ASCII test then
    // decides.
    break;
  }
  bool ascii = std::all_of(stored.begin(), stored.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(stored);
  return std::nullopt;
}

}  // namespace quorlith::zip

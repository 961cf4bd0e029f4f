// Parses arbitrary bytes as kana notation; what parses must write back to text that
// parses to the same phrases.

#include "engine/talk/kana_parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/talk/kana_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto phrases = quorlith::parse_kana(text);
  if (!phrases) return 0;
  auto again = quorlith::parse_kana(quorlith::write_kana(*phrases));
  if (!again || *again != *phrases) __builtin_trap();
  return 0;
}

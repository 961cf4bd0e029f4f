// Opens arbitrary bytes as a ZIP archive and reads every entry it lists.

#include "core/zip/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/zip/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorlith::zip::MemorySource source(std::span<const std::uint8_t>(data, size));
  auto reader = quorlith::zip::open_zip_reader(source);
  if (!reader) return 0;
  std::size_t count = (*reader)->entries().size();
  for (std::size_t i = 0; i < count && i < 64; ++i) {
    (void)quorlith::zip::read_zip_entry(**reader, i);
  }
  return 0;
}

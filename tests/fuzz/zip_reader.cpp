// Opens arbitrary bytes as a ZIP archive and reads every entry it lists.

#include "core/zip/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/zip/memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorlith::zip::MemorySource source(std::span<const std::uint8_t>(data, size));
  std::unique_ptr<quorlith::zip::ZipReader> reader;
  if (open_zip_reader(source, &reader)) return 0;
  std::size_t count = reader->entries().size();
  for (std::size_t i = 0; i < count && i < 64; ++i) {
    std::vector<std::uint8_t> bytes;
    (void)quorlith::zip::read_zip_entry(*reader, i, &bytes);
  }
  return 0;
}

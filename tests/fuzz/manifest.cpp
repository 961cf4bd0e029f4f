// Reads arbitrary bytes as a voice model manifest.

#include "core/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto manifest =
      quorlith::manifest_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (manifest) (void)quorlith::debug_text(*manifest);
  return 0;
}

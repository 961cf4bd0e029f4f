// Reads arbitrary bytes as a voice model manifest.

#include "core/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorlith::Manifest manifest;
  std::string fault;
  if (quorlith::deserialize_manifest(std::string_view(reinterpret_cast<const char*>(data), size),
                                     &manifest, &fault)) {
    (void)quorlith::manifest_debug(manifest);
  }
  return 0;
}

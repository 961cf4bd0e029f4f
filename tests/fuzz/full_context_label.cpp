// Parses arbitrary bytes as one full-context label line.

#include "engine/talk/full_context_label.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto label = quorlith::parse_full_context_label(line);
  if (!label && !label.error()) __builtin_trap();  // a failure always says why
  if (!label) (void)label.error()->message();
  return 0;
}

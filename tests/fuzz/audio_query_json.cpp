// Feeds arbitrary bytes to the audio query reader. A text that reads must write back to
// a text that reads to the same query, and validation must return, never crash.

#include "engine/talk/audio_query_json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "engine/talk/talk_query_validation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlith;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CauseOr<AudioQuery> query = audio_query_from_json(text);
  if (!query) {
    if (query.error()->message().empty()) internal_error("a fault without text");
    return 0;
  }
  (void)validate_query_phrases(*query);
  const std::string written = audio_query_to_json(*query);
  CauseOr<AudioQuery> back = audio_query_from_json(written);
  if (!back || !(*back == *query)) internal_error("a written query does not read back");
  return 0;
}

// Reads arbitrary bytes as a user dictionary file; what reads back must save and read
// back to the same words, and every word must give a CSV line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "engine/talk/user_dict/dict_json.h"
#include "engine/talk/user_dict/user_dict_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlith;
  auto words = deserialize_user_dict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!words) return 0;
  auto again = deserialize_user_dict(serialize_user_dict_words(*words));
  if (!again || !(*again == *words)) internal_error("a saved dictionary reads back differently");
  (void)user_dict_to_mecab_csv(*words);
  return 0;
}

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/talk/user_dict/word_type.h"

namespace quorlith {

// The analyser's part-of-speech fields, context id and cost candidates of one word type.
struct PartOfSpeechDetail {
  const char* part_of_speech;
  const char* part_of_speech_detail_1;
  const char* part_of_speech_detail_2;
  const char* part_of_speech_detail_3;
  std::int32_t context_id;
  // Index 10 - priority is the cost of a word: priority 10 takes the lowest.
  std::array<std::int32_t, 11> costs;
};

// The row of a word type. The table is fixed data: every word type has a row.
const PartOfSpeechDetail& find_part_of_speech_detail(UserDictWordType type);

// The word type whose row has exactly these fields, or nothing.
std::optional<UserDictWordType> find_word_type(std::string_view part_of_speech,
                                               std::string_view detail_1, std::string_view detail_2,
                                               std::string_view detail_3, std::int64_t context_id);

}  // namespace quorlith

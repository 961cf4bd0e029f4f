/*
 * Maps word types to the analyser's part-of-speech fields and back through one fixed table. A word
 * type's numeric value is its row index, so lookup by type is plain indexing, while the reverse
 * lookup scans the rows and casts the matching index back to the type.
 */
#include "engine/talk/user_dict/part_of_speech.h"

#include "base/error.h"

namespace quorlith {
namespace {

// Row order must follow the numeric values of UserDictWordType, since both functions convert
// between the two by a bare cast. Costs rise from left to right within each row.
constexpr std::array<PartOfSpeechDetail, kUserDictWordTypeCount> kTable = {{
    {"名詞",
     "固有名詞",
     "一般",
     "*",
     1348,
     {-988, 3488, 4768, 6048, 7328, 8609, 8734, 8859, 8984, 9110, 14176}},
    {"名詞",
     "一般",
     "*",
     "*",
     1345,
     {-4445, 49, 1473, 2897, 4321, 5746, 6554, 7362, 8170, 8979, 15001}},
    {"動詞",
     "自立",
     "*",
     "*",
     642,
     {3100, 6160, 6360, 6561, 6761, 6962, 7414, 7866, 8318, 8771, 13433}},
    {"形容詞",
     "自立",
     "*",
     "*",
     20,
     {1527, 3266, 3561, 3857, 4153, 4449, 5149, 5849, 6549, 7250, 10001}},
    {"名詞",
     "接尾",
     "一般",
     "*",
     1358,
     {4399, 5373, 6041, 6710, 7378, 8047, 9440, 10834, 12228, 13622, 15847}},
}};

}  // namespace

const PartOfSpeechDetail& find_part_of_speech_detail(UserDictWordType type) {
  auto index = static_cast<std::size_t>(type);
  // operator[] does not check its index, so a value cast from outside the enumeration has to be
  // caught here.
  if (index >= kTable.size()) internal_error("品詞IDが不正です");
  return kTable[index];
}

std::optional<UserDictWordType> find_word_type(std::string_view part_of_speech,
                                               std::string_view detail_1, std::string_view detail_2,
                                               std::string_view detail_3, std::int64_t context_id) {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const PartOfSpeechDetail& row = kTable[i];
    // All five fields must match. The 64-bit context_id is compared without narrowing, so an
    // oversized id cannot wrap onto a row. 名詞, 一般, *, * with 1345 gives index 1.
    if (part_of_speech == row.part_of_speech && detail_1 == row.part_of_speech_detail_1 &&
        detail_2 == row.part_of_speech_detail_2 && detail_3 == row.part_of_speech_detail_3 &&
        context_id == row.context_id) {
      return static_cast<UserDictWordType>(i);
    }
  }
  return std::nullopt;
}

}  // namespace quorlith

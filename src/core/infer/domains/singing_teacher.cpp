/*
 * Supplies the signatures of the three singing_teacher operations from a table built once, on
 * first call.
 */
#include "core/infer/domains/singing_teacher.h"

#include "core/infer/domains/shared_params.h"

namespace quorlith {

const std::array<OperationSignature, SingingTeacherDomain::kOperationCount>&
SingingTeacherDomain::signatures() {
  using namespace params;
  // Rows are found by enumerator value: PredictSingF0 is 1 and so takes the second row. Swapped
  // rows would still compile, so reorder the enumeration and this table together.
  static const std::array<OperationSignature, kOperationCount> table{
      OperationSignature{
          {i64("consonants", 2), i64("vowels", 2), i64("note_durations", 2), i64("speaker_id", 1)},
          {i64("consonant_lengths", 2)}},
      OperationSignature{{i64("phonemes", 2), i64("notes", 2), i64("speaker_id", 1)},
                         {f32("f0s", 2)}},
      OperationSignature{
          {i64("phonemes", 2), i64("notes", 2), f32("frame_f0s", 2), i64("speaker_id", 1)},
          {f32("volumes", 2)}},
  };
  return table;
}

}  // namespace quorlith

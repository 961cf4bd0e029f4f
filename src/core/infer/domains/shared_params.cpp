/*
 * Keeps one copy of the parameter lists used by more than one operation table, each built on first
 * call and handed out by reference.
 */
#include "core/infer/domains/shared_params.h"

namespace quorlith::params {

const OperationSignature& predict_duration() {
  // A function-local static is ready even when another file's static initializer calls this, and
  // concurrent first calls build it once.
  static const OperationSignature signature{
      {i64("phoneme_list", 1), i64("speaker_id", 1)},
      {f32("phoneme_length", 1)},
  };
  return signature;
}

const OperationSignature& predict_intonation() {
  static const OperationSignature signature{
      {i64("length", 0), i64("vowel_phoneme_list", 1), i64("consonant_phoneme_list", 1),
       i64("start_accent_list", 1), i64("end_accent_list", 1), i64("start_accent_phrase_list", 1),
       i64("end_accent_phrase_list", 1), i64("speaker_id", 1)},
      {f32("f0_list", 1)},
  };
  return signature;
}

const std::vector<ParamInfo>& decoder_inputs() {
  static const std::vector<ParamInfo> inputs{f32("f0", 2), f32("phoneme", 2), i64("speaker_id", 1)};
  return inputs;
}

}  // namespace quorlith::params

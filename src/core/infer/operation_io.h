#pragma once

// The input record and the output conversion of each of the nine operations.
// An input builder turns its record into the run's named inputs (consuming the
// record); an output conversion turns the run's outputs into the one typed array
// the operation yields.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "core/infer/named_inputs.h"
#include "core/infer/ndarray.h"

namespace quorlith {

// speaker_id is always a one-element int64 vector (the inner voice id).
struct PredictDurationInput {
  ArrayI64 phoneme_list;
  ArrayI64 speaker_id;
};
struct PredictIntonationInput {
  ArrayI64 length;  // a scalar, see make_length_scalar
  ArrayI64 vowel_phoneme_list;
  ArrayI64 consonant_phoneme_list;
  ArrayI64 start_accent_list;
  ArrayI64 end_accent_list;
  ArrayI64 start_accent_phrase_list;
  ArrayI64 end_accent_phrase_list;
  ArrayI64 speaker_id;
};
// Decode and GenerateFullIntermediate.
struct DecodeInput {
  ArrayF32 f0;
  ArrayF32 phoneme;
  ArrayI64 speaker_id;
};
struct RenderAudioSegmentInput {
  ArrayF32 spec;
};
struct PredictSingConsonantLengthInput {
  ArrayI64 consonants;
  ArrayI64 vowels;
  ArrayI64 note_durations;
  ArrayI64 speaker_id;
};
struct PredictSingF0Input {
  ArrayI64 phonemes;
  ArrayI64 notes;
  ArrayI64 speaker_id;
};
struct PredictSingVolumeInput {
  ArrayI64 phonemes;
  ArrayI64 notes;
  ArrayF32 frame_f0s;
  ArrayI64 speaker_id;
};
struct SfDecodeInput {
  ArrayI64 frame_phonemes;
  ArrayF32 frame_f0s;
  ArrayF32 frame_volumes;
  ArrayI64 speaker_id;
};

// A 0-dimensional int64 array holding `value`.
ArrayI64 make_length_scalar(std::int64_t value);
// The one-element speaker_id input.
ArrayI64 make_speaker_id(std::uint32_t inner_voice_id);

CauseOr<NamedInputs> make_predict_duration_inputs(PredictDurationInput input);
CauseOr<NamedInputs> make_predict_intonation_inputs(PredictIntonationInput input);
CauseOr<NamedInputs> make_decode_inputs(DecodeInput input);
CauseOr<NamedInputs> make_render_audio_segment_inputs(RenderAudioSegmentInput input);
CauseOr<NamedInputs> make_predict_sing_consonant_length_inputs(
    PredictSingConsonantLengthInput input);
CauseOr<NamedInputs> make_predict_sing_f0_inputs(PredictSingF0Input input);
CauseOr<NamedInputs> make_predict_sing_volume_inputs(PredictSingVolumeInput input);
CauseOr<NamedInputs> make_sf_decode_inputs(SfDecodeInput input);

// Exactly one output ("expected 1 tensor(s), got {}"), of the expected element
// type ("wrong datatype") and rank.
CauseOr<ArrayF32> convert_predict_duration_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_predict_intonation_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_decode_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_generate_full_intermediate_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_render_audio_segment_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayI64> convert_predict_sing_consonant_length_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_predict_sing_f0_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_predict_sing_volume_output(std::vector<OutputTensor> outputs);
CauseOr<ArrayF32> convert_sf_decode_output(std::vector<OutputTensor> outputs);

}  // namespace quorlith

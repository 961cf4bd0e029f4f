/*
 * Converts between the typed arrays of the operations and the form a run works with. On the way
 * in, each builder pairs its record's arrays with input names through field, and make_inputs moves
 * them into a NamedInputs. On the way out, each converter hands convert_single the element type
 * and rank it expects. The names are string literals because NamedInputs stores only their
 * pointers, and their order is the signature order. Failures come back as plain causes, which
 * run_operation wraps in a RunModel error.
 */
#include "core/infer/operation_io.h"

#include <string>

namespace quorlith {
namespace {

// Pushes the arrays in order; the first refusal ends the building.
template <class... Arrays>
CauseOr<NamedInputs> make_inputs(std::pair<const char*, Arrays>... fields) {
  NamedInputs inputs;
  // Room for exactly this many fields, so no push has to grow the list.
  inputs.reserve(sizeof...(Arrays));
  Cause failure;
  // The comma fold below calls this for each field from left to right. Once a failure is stored
  // the remaining fields are skipped, so the first cause is the one returned.
  const auto push = [&](auto& field) {
    if (failure) return;
    auto pushed = inputs.push(field.first, std::move(field.second));
    if (!pushed) failure = std::move(pushed).error();
  };
  (push(fields), ...);
  if (failure) return failure;
  return inputs;
}

// Deduces the array type, so one make_inputs call can mix float and int64 fields.
template <class A>
std::pair<const char*, A> field(const char* name, A array) {
  return {name, std::move(array)};
}

// Takes the run's only output as an array of T with ndim dimensions. The count is checked first
// because outputs[0] does not exist in an empty list. Only the rank is compared, not the extents:
// with ndim 2, a shape of (3, 5) passes, while (15) is refused with "expected 2 dimension(s), got
// (15)".
template <class T>
CauseOr<NdArray<T>> convert_single(std::vector<OutputTensor> outputs, std::size_t ndim) {
  if (outputs.size() != 1) {
    return make_cause("expected 1 tensor(s), got " + std::to_string(outputs.size()));
  }
  // Gives null when the variant holds the other element type; values are not converted between
  // float and int64.
  NdArray<T>* array = std::get_if<NdArray<T>>(&outputs[0]);
  if (array == nullptr) return make_cause("wrong datatype");
  if (array->ndim() != ndim) {
    return make_cause("incompatible shapes: expected " + std::to_string(ndim) +
                      " dimension(s), got " + shape_text(array->shape()));
  }
  // The outputs were passed by value, so the buffer can be moved out without a copy.
  return std::move(*array);
}

}  // namespace

// The empty shape has an element count of 1, so this has rank 0, which is not the same as the
// shape (1).
ArrayI64 make_length_scalar(std::int64_t value) {
  return ArrayI64::scalar(value);
}

// The shape is (1), unlike the rank 0 length scalar. Widening from uint32 to int64 keeps the value
// of every id.
ArrayI64 make_speaker_id(std::uint32_t inner_voice_id) {
  return ArrayI64::vector({static_cast<std::int64_t>(inner_voice_id)});
}

CauseOr<NamedInputs> make_predict_duration_inputs(PredictDurationInput in) {
  return make_inputs(field("phoneme_list", std::move(in.phoneme_list)),
                     field("speaker_id", std::move(in.speaker_id)));
}

// All eight arrays are int64, so swapping two of them would still compile; the name beside each
// array is what ties it to its input.
CauseOr<NamedInputs> make_predict_intonation_inputs(PredictIntonationInput in) {
  return make_inputs(field("length", std::move(in.length)),
                     field("vowel_phoneme_list", std::move(in.vowel_phoneme_list)),
                     field("consonant_phoneme_list", std::move(in.consonant_phoneme_list)),
                     field("start_accent_list", std::move(in.start_accent_list)),
                     field("end_accent_list", std::move(in.end_accent_list)),
                     field("start_accent_phrase_list", std::move(in.start_accent_phrase_list)),
                     field("end_accent_phrase_list", std::move(in.end_accent_phrase_list)),
                     field("speaker_id", std::move(in.speaker_id)));
}

// Here phoneme is a float array, while the talk predictors take their phoneme lists as int64.
CauseOr<NamedInputs> make_decode_inputs(DecodeInput in) {
  return make_inputs(field("f0", std::move(in.f0)), field("phoneme", std::move(in.phoneme)),
                     field("speaker_id", std::move(in.speaker_id)));
}

// The one builder without a speaker_id: the spec is the whole input.
CauseOr<NamedInputs> make_render_audio_segment_inputs(RenderAudioSegmentInput in) {
  return make_inputs(field("spec", std::move(in.spec)));
}

CauseOr<NamedInputs> make_predict_sing_consonant_length_inputs(PredictSingConsonantLengthInput in) {
  return make_inputs(field("consonants", std::move(in.consonants)),
                     field("vowels", std::move(in.vowels)),
                     field("note_durations", std::move(in.note_durations)),
                     field("speaker_id", std::move(in.speaker_id)));
}

CauseOr<NamedInputs> make_predict_sing_f0_inputs(PredictSingF0Input in) {
  return make_inputs(field("phonemes", std::move(in.phonemes)), field("notes", std::move(in.notes)),
                     field("speaker_id", std::move(in.speaker_id)));
}

// Takes frame_f0s besides the phonemes and notes, so f0 values must exist before the volume can be
// predicted.
CauseOr<NamedInputs> make_predict_sing_volume_inputs(PredictSingVolumeInput in) {
  return make_inputs(field("phonemes", std::move(in.phonemes)), field("notes", std::move(in.notes)),
                     field("frame_f0s", std::move(in.frame_f0s)),
                     field("speaker_id", std::move(in.speaker_id)));
}

// Unlike in make_decode_inputs, the phonemes are int64 here, and the volumes are an input of their
// own.
CauseOr<NamedInputs> make_sf_decode_inputs(SfDecodeInput in) {
  return make_inputs(field("frame_phonemes", std::move(in.frame_phonemes)),
                     field("frame_f0s", std::move(in.frame_f0s)),
                     field("frame_volumes", std::move(in.frame_volumes)),
                     field("speaker_id", std::move(in.speaker_id)));
}

CauseOr<ArrayF32> convert_predict_duration_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 1);
}
CauseOr<ArrayF32> convert_predict_intonation_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 1);
}
CauseOr<ArrayF32> convert_decode_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 1);
}
// Rank 2, although the operation shares its input record with decode, whose output has rank 1.
CauseOr<ArrayF32> convert_generate_full_intermediate_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 2);
}
CauseOr<ArrayF32> convert_render_audio_segment_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 1);
}
// The one conversion that yields int64; a float tensor is refused as a wrong datatype.
CauseOr<ArrayI64> convert_predict_sing_consonant_length_output(std::vector<OutputTensor> outputs) {
  return convert_single<std::int64_t>(std::move(outputs), 2);
}
CauseOr<ArrayF32> convert_predict_sing_f0_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 2);
}
CauseOr<ArrayF32> convert_predict_sing_volume_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 2);
}
// Keeps both dimensions, so a caller that wants a flat wave has to take the data out of the array
// itself.
CauseOr<ArrayF32> convert_sf_decode_output(std::vector<OutputTensor> outputs) {
  return convert_single<float>(std::move(outputs), 2);
}

}  // namespace quorlith

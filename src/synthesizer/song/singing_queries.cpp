#include "synthesizer/song/singing_queries.h"

#include <span>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/song/frame_query_warnings.h"
#include "engine/song/song_error.h"
#include "engine/song/song_interpretation.h"
#include "engine/song/song_validation.h"

namespace quorlith {
namespace {

Error run_model_error(Cause source) {
  return errors::RunModel{nullptr, std::move(source)};
}

// The singing-teacher session of the style, with the style's inner voice id.
Result<ServingSession> teacher_session(const Status& status, StyleId style_id,
                                       SingingTeacherOperation operation) {
  return status.session_for<SingingTeacherDomain>(style_id, operation);
}

// Runs the session inline and converts its single output.
template <class Array>
Result<Array> run_teacher(ServingSession serving, CauseOr<NamedInputs> inputs,
                          CauseOr<Array> (*convert)(std::vector<OutputTensor>)) {
  if (!inputs) return run_model_error(std::move(inputs).error());
  RunResult outputs = run_blocking({std::move(serving.cell), std::move(*inputs)});
  if (!outputs) return run_model_error(std::move(outputs).error());
  CauseOr<Array> converted = convert(std::move(*outputs));
  if (!converted) return run_model_error(std::move(converted).error());
  return squeeze_trailing_axis(std::move(*converted));
}

ArrayI64 batch(std::vector<std::int64_t> values) {
  return add_batch_axis(ArrayI64::vector(std::move(values)));
}
ArrayF32 batch(std::vector<float> values) {
  return add_batch_axis(ArrayF32::vector(std::move(values)));
}

bool has_consonant(const ValidatedNote& note) {
  return note.mora && note.mora->consonant_id >= 0;
}

// The predicted consonant lengths must fit the notes: one per note, non-zero exactly
// for the notes whose mora has a consonant.
Result<void> ensure_consonant_lengths_fit(std::span<const std::int64_t> lengths,
                                          const ValidatedScore& score) {
  const auto fault = [](const char* text) { return run_model_error(make_cause(text)); };
  if (lengths.empty()) return fault("output is an empty array");
  if (lengths.size() != score.notes().size()) return fault("wrong length");
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const bool consonant = has_consonant(score.notes()[i]);
    if (!consonant && lengths[i] != 0) {
      return fault("inferred non-zero for mora without a consonant");
    }
    if (consonant && lengths[i] == 0) return fault("inferred `0` for mora with a consonant");
  }
  return ok();
}

std::vector<PositiveFinite> checked_f0(const std::vector<float>& values) {
  std::vector<PositiveFinite> out;
  out.reserve(values.size());
  for (float v : values) {
    const auto checked = PositiveFinite::make(v);
    if (!checked) internal_error("`predict_sing_f0` values were checked");
    out.push_back(*checked);
  }
  return out;
}

// The query's phonemes paired with the score's notes, as per-frame arrays.
Result<FrameNoteArrays> compatible_frame_arrays(const ValidatedScore& score,
                                                const FrameAudioQuery& query) {
  const auto pairs = pair_frame_phonemes_with_score(query.phonemes, score);
  if (!pairs) return Error(errors::IncompatibleQueries{});
  return frame_note_arrays(*pairs);
}

}  // namespace

Result<std::vector<std::int64_t>> predict_sing_consonant_length(
    const Status& status, std::vector<std::int64_t> consonants, std::vector<std::int64_t> vowels,
    std::vector<std::int64_t> note_durations, StyleId style_id) {
  QL_TRY_ASSIGN(
      ServingSession serving,
      teacher_session(status, style_id, SingingTeacherOperation::PredictSingConsonantLength));
  ArrayI64 speaker = make_speaker_id(serving.inner_voice_id.value);
  auto inputs = make_predict_sing_consonant_length_inputs(
      {batch(std::move(consonants)), batch(std::move(vowels)), batch(std::move(note_durations)),
       std::move(speaker)});
  QL_TRY_ASSIGN(ArrayI64 lengths, run_teacher(std::move(serving), std::move(inputs),
                                              convert_predict_sing_consonant_length_output));
  return array_into_vec(std::move(lengths));
}

Result<std::vector<float>> predict_sing_f0(const Status& status,
                                           std::vector<std::int64_t> frame_phonemes,
                                           std::vector<std::int64_t> frame_notes,
                                           StyleId style_id) {
  if (frame_phonemes.empty() && frame_notes.empty()) {
    QL_TRY(status.ids_for<SingingTeacherDomain>(style_id));
    return std::vector<float>{};
  }
  QL_TRY_ASSIGN(ServingSession serving,
                teacher_session(status, style_id, SingingTeacherOperation::PredictSingF0));
  ArrayI64 speaker = make_speaker_id(serving.inner_voice_id.value);
  auto inputs = make_predict_sing_f0_inputs(
      {batch(std::move(frame_phonemes)), batch(std::move(frame_notes)), std::move(speaker)});
  QL_TRY_ASSIGN(ArrayF32 f0,
                run_teacher(std::move(serving), std::move(inputs), convert_predict_sing_f0_output));
  return ensure_finite_non_negative_output(array_into_vec(std::move(f0)), describe_predict_sing_f0);
}

Result<std::vector<float>> predict_sing_volume(const Status& status,
                                               std::vector<std::int64_t> frame_phonemes,
                                               std::vector<std::int64_t> frame_notes,
                                               std::vector<float> f0, StyleId style_id) {
  if (frame_phonemes.empty() && frame_notes.empty() && f0.empty()) {
    QL_TRY(status.ids_for<SingingTeacherDomain>(style_id));
    return std::vector<float>{};
  }
  QL_TRY_ASSIGN(ServingSession serving,
                teacher_session(status, style_id, SingingTeacherOperation::PredictSingVolume));
  ArrayI64 speaker = make_speaker_id(serving.inner_voice_id.value);
  auto inputs = make_predict_sing_volume_inputs({batch(std::move(frame_phonemes)),
                                                 batch(std::move(frame_notes)),
                                                 batch(std::move(f0)), std::move(speaker)});
  QL_TRY_ASSIGN(ArrayF32 volumes, run_teacher(std::move(serving), std::move(inputs),
                                              convert_predict_sing_volume_output));
  return ensure_finite_output(array_into_vec(std::move(volumes)), describe_predict_sing_volume);
}

Result<FrameAudioQuery> create_sing_frame_audio_query(const SynthesizerShared& shared,
                                                      const Score& score, StyleId style_id) {
  QL_TRY_ASSIGN(const ValidatedScore notes, validate_score(score));
  NoteFeatureArrays features = note_feature_arrays(notes);
  const std::vector<std::int64_t> note_durations = features.note_durations;
  QL_TRY_ASSIGN(const std::vector<std::int64_t> consonant_lengths,
                predict_sing_consonant_length(shared.status, std::move(features.consonants),
                                              std::move(features.vowels),
                                              std::move(features.note_durations), style_id));
  QL_TRY(ensure_consonant_lengths_fit(consonant_lengths, notes));

  const std::vector<U53> lengths = phoneme_lengths_from_notes(consonant_lengths, note_durations);
  std::vector<FramePhoneme> phonemes = join_frame_phonemes(lengths, phonemes_from_notes(notes));
  FrameNoteArrays frames = frame_note_arrays(pair_frame_phonemes_built_from_score(phonemes, notes));

  QL_TRY_ASSIGN(std::vector<float> f0,
                predict_sing_f0(shared.status, frames.phonemes, frames.notes, style_id));
  QL_TRY_ASSIGN(std::vector<float> volume,
                predict_sing_volume(shared.status, std::move(frames.phonemes),
                                    std::move(frames.notes), f0, style_id));

  FrameAudioQuery query;
  query.f0 = checked_f0(f0);
  query.volume = std::move(volume);
  query.phonemes = std::move(phonemes);
  return query;
}

Result<std::vector<float>> create_sing_frame_f0(const SynthesizerShared& shared, const Score& score,
                                                const FrameAudioQuery& query, StyleId style_id) {
  QL_TRY_ASSIGN(const ValidatedScore notes, validate_score(score));
  warn_if_non_default_sampling_rate(query);
  QL_TRY_ASSIGN(FrameNoteArrays frames, compatible_frame_arrays(notes, query));
  return predict_sing_f0(shared.status, std::move(frames.phonemes), std::move(frames.notes),
                         style_id);
}

Result<std::vector<float>> create_sing_frame_volume(const SynthesizerShared& shared,
                                                    const Score& score,
                                                    const FrameAudioQuery& query,
                                                    StyleId style_id) {
  QL_TRY_ASSIGN(const ValidatedScore notes, validate_score(score));
  warn_if_non_default_sampling_rate(query);
  warn_f0_length_mismatch(query);
  QL_TRY_ASSIGN(FrameNoteArrays frames, compatible_frame_arrays(notes, query));
  return predict_sing_volume(shared.status, std::move(frames.phonemes), std::move(frames.notes),
                             std::vector<float>(query.f0.begin(), query.f0.end()), style_id);
}

}  // namespace quorlith

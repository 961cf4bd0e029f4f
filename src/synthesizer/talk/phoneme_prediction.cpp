#include "synthesizer/talk/phoneme_prediction.h"

#include <string>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "engine/talk/mora_phonemes.h"
#include "engine/talk/talk_query_validation.h"

namespace quorlith {
namespace {

// The session of a talk operation for the style: the talk domain's when a talk
// model serves it, else the streaming_talk domain's.
Result<ServingSession> serving_session(const Status& status, StyleId style_id,
                                       TalkOperation operation) {
  if (status.has_talk_domain(style_id)) return status.session_for<TalkDomain>(style_id, operation);
  const StreamingTalkOperation streaming = operation == TalkOperation::PredictDuration
                                               ? StreamingTalkOperation::PredictDuration
                                               : StreamingTalkOperation::PredictIntonation;
  return status.session_for<StreamingTalkDomain>(style_id, streaming);
}

Error run_model_error(Cause source) {
  return Error(errors::RunModel{nullptr, std::move(source)});
}

// A shorter output than the input would leave phonemes or moras without a value.
Result<void> ensure_output_length(const char* operation, std::size_t actual, std::size_t expected) {
  if (actual >= expected) return ok();
  return run_model_error(make_cause("`" + std::string(operation) + "` returned " +
                                    std::to_string(actual) + " values for " +
                                    std::to_string(expected) + " inputs"));
}

bool is_unvoiced_vowel(std::int64_t id) {
  switch (static_cast<PhonemeCode>(id)) {
    case PhonemeCode::pau:
    case PhonemeCode::A:
    case PhonemeCode::E:
    case PhonemeCode::I:
    case PhonemeCode::O:
    case PhonemeCode::U:
    case PhonemeCode::cl:
      return true;
    default:
      return false;
  }
}

template <class T>
Result<T> or_run_model(CauseOr<T> result) {
  if (!result) return run_model_error(std::move(result).error());
  return std::move(*result);
}

// One run of a talk prediction and its single one-dimensional output.
Result<std::vector<float>> run_prediction(ServingSession serving, NamedInputs inputs,
                                          CauseOr<ArrayF32> (*convert)(std::vector<OutputTensor>)) {
  QL_TRY_ASSIGN(std::vector<OutputTensor> outputs,
                or_run_model(run_blocking({std::move(serving.cell), std::move(inputs)})));
  QL_TRY_ASSIGN(ArrayF32 array, or_run_model(convert(std::move(outputs))));
  return array_into_vec(std::move(array));
}

std::int32_t target_index(std::uint64_t position) {
  return position > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX
                                                          : static_cast<std::int32_t>(position);
}

}  // namespace

Result<std::vector<PositiveFinite>> predict_duration(const SynthesizerShared& synth,
                                                     std::span<const std::int64_t> phoneme_list,
                                                     StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                serving_session(synth.status, style_id, TalkOperation::PredictDuration));
  const ArrayI64 speaker_id = make_speaker_id(serving.inner_voice_id.value);
  QL_TRY_ASSIGN(
      NamedInputs inputs,
      or_run_model(make_predict_duration_inputs({array1_from_slice(phoneme_list), speaker_id})));
  QL_TRY_ASSIGN(std::vector<float> lengths, run_prediction(std::move(serving), std::move(inputs),
                                                           convert_predict_duration_output));
  QL_TRY_ASSIGN(lengths, ensure_finite_output(std::move(lengths), describe_predict_duration));
  QL_TRY(ensure_output_length("predict_duration", lengths.size(), phoneme_list.size()));
  return ensure_minimum_phoneme_length(lengths);
}

Result<std::vector<float>> predict_intonation(const SynthesizerShared& synth,
                                              const IntonationInputs& lists, StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                serving_session(synth.status, style_id, TalkOperation::PredictIntonation));
  const std::size_t m = lists.vowel_phoneme_list.size();
  QL_TRY_ASSIGN(NamedInputs inputs, or_run_model(make_predict_intonation_inputs(
                                        {make_length_scalar(static_cast<std::int64_t>(m)),
                                         ArrayI64::vector(lists.vowel_phoneme_list),
                                         ArrayI64::vector(lists.consonant_phoneme_list),
                                         ArrayI64::vector(lists.start_accent_list),
                                         ArrayI64::vector(lists.end_accent_list),
                                         ArrayI64::vector(lists.start_accent_phrase_list),
                                         ArrayI64::vector(lists.end_accent_phrase_list),
                                         make_speaker_id(serving.inner_voice_id.value)})));
  QL_TRY_ASSIGN(std::vector<float> f0, run_prediction(std::move(serving), std::move(inputs),
                                                      convert_predict_intonation_output));
  QL_TRY_ASSIGN(f0, ensure_finite_output(std::move(f0), describe_predict_intonation));
  QL_TRY(ensure_output_length("predict_intonation", f0.size(), m));
  return f0;
}

IntonationInputs intonation_inputs_of(const std::vector<AccentPhrase>& phrases) {
  const FlattenedAccentPhrases flat = flatten_accent_phrases(phrases);
  MoraPhonemes split = split_mora_phonemes(flat.phoneme_ids);
  // Per phoneme: 0 for the leading pau, each phrase's flags, 0 for the trailing pau.
  auto flags = [&](auto target_of) {
    std::vector<std::int64_t> per_phoneme = {0};
    for (const AccentPhrase& phrase : phrases) {
      append_mora_position_flags(&per_phoneme, phrase, target_of(phrase));
    }
    per_phoneme.push_back(0);
    std::vector<std::int64_t> sampled;
    sampled.reserve(split.vowel_positions.size());
    for (std::size_t p : split.vowel_positions) sampled.push_back(per_phoneme.at(p));
    return sampled;
  };
  IntonationInputs inputs;
  inputs.start_accent_list = flags([](const AccentPhrase& p) { return p.accent == 1 ? 0 : 1; });
  inputs.end_accent_list = flags([](const AccentPhrase& p) { return target_index(p.accent - 1); });
  inputs.start_accent_phrase_list = flags([](const AccentPhrase&) { return 0; });
  inputs.end_accent_phrase_list = flags([](const AccentPhrase&) { return -1; });
  inputs.vowel_phoneme_list = std::move(split.vowel_ids);
  inputs.consonant_phoneme_list = std::move(split.consonant_ids);
  return inputs;
}

Result<std::vector<AccentPhrase>> replace_phoneme_length(const SynthesizerShared& synth,
                                                         const std::vector<AccentPhrase>& phrases,
                                                         StyleId style_id) {
  QL_TRY(validate_accent_phrases(phrases));
  const FlattenedAccentPhrases flat = flatten_accent_phrases(phrases);
  const MoraPhonemes split = split_mora_phonemes(flat.phoneme_ids);
  QL_TRY_ASSIGN(const std::vector<PositiveFinite> lengths,
                predict_duration(synth, flat.phoneme_ids, style_id));
  std::vector<AccentPhrase> out = phrases;
  std::size_t k = 0;
  for (AccentPhrase& phrase : out) {
    for (Mora& mora : phrase.moras) {
      const std::size_t p = split.vowel_positions[++k];
      mora.vowel_length = lengths[p];
      if (mora.consonant) mora.consonant_length = lengths[p - 1];
    }
    if (phrase.pause_mora) phrase.pause_mora->vowel_length = lengths[split.vowel_positions[++k]];
  }
  return out;
}

Result<std::vector<AccentPhrase>> replace_mora_pitch(const SynthesizerShared& synth,
                                                     const std::vector<AccentPhrase>& phrases,
                                                     StyleId style_id) {
  QL_TRY(validate_accent_phrases(phrases));
  const IntonationInputs inputs = intonation_inputs_of(phrases);
  QL_TRY_ASSIGN(std::vector<float> f0, predict_intonation(synth, inputs, style_id));
  for (std::size_t i = 0; i < inputs.vowel_phoneme_list.size(); ++i) {
    if (is_unvoiced_vowel(inputs.vowel_phoneme_list[i])) f0[i] = 0.0f;
  }
  std::vector<AccentPhrase> out = phrases;
  std::size_t k = 0;
  for (AccentPhrase& phrase : out) {
    for (Mora& mora : phrase.moras) mora.pitch = f0[++k];
    if (phrase.pause_mora) phrase.pause_mora->pitch = f0[++k];
  }
  return out;
}

Result<std::vector<AccentPhrase>> replace_mora_data(const SynthesizerShared& synth,
                                                    const std::vector<AccentPhrase>& phrases,
                                                    StyleId style_id) {
  QL_TRY_ASSIGN(const std::vector<AccentPhrase> with_lengths,
                replace_phoneme_length(synth, phrases, style_id));
  return replace_mora_pitch(synth, with_lengths, style_id);
}

}  // namespace quorlith

/*
 * Predicts phoneme lengths and mora pitches with the model of a style and writes them into accent
 * phrases. Each replacement has three stages: validate the phrases and flatten them to model
 * inputs, run the prediction, then walk the phrases again in the same order to store the values.
 * The flattened lists begin with a leading pau that no mora owns, so the write-back starts at
 * entry 1. Output lengths are checked before that walk, because it indexes without bounds checks.
 * replace_mora_data chains the length replacement and the pitch replacement.
 */
#include "synthesizer/talk/phoneme_prediction.h"

#include <string>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/talk/mora_phonemes.h"
#include "engine/talk/talk_query_validation.h"
#include "synthesizer/common/talk_road.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

// The session of a talk operation for the style, on the style's road.
Result<ServingSession> serving_session(const Status& status, StyleId style_id,
                                       TalkOperation operation) {
  // The road is looked up on each call, so the duration and intonation steps of one
  // replace_mora_data call each see the registry as it is at that moment.
  if (talk_road(status, style_id) == TalkRoad::Talk) {
    return status.session_for<TalkDomain>(style_id, operation);
  }
  // Everything except PredictDuration maps to PredictIntonation, so callers must pass one of these
  // two operations; Decode has no counterpart here.
  const StreamingTalkOperation streaming = operation == TalkOperation::PredictDuration
                                               ? StreamingTalkOperation::PredictDuration
                                               : StreamingTalkOperation::PredictIntonation;
  return status.session_for<StreamingTalkDomain>(style_id, streaming);
}

// A shorter output than the input would leave phonemes or moras without a value.
Result<void> ensure_output_length(const char* operation, std::size_t actual, std::size_t expected) {
  // A longer output is accepted, and the write-back ignores its surplus. For 9 inputs, 10 values
  // pass and 8 are an error.
  if (actual >= expected) return ok();
  return run_model_error(make_cause("`" + std::string(operation) + "` returned " +
                                    std::to_string(actual) + " values for " +
                                    std::to_string(expected) + " inputs"));
}

// Tells which mora tails carry no pitch: the pauses, the capital-letter vowels and cl. with_pitch
// overwrites the predicted value with 0 for these and keeps it for every other id.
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

// Clamps rather than casts: 2147483648 becomes 2147483647, where a plain cast would turn it
// negative. Small positions pass unchanged.
std::int32_t target_index(std::uint64_t position) {
  return position > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX
                                                          : static_cast<std::int32_t>(position);
}

// The style id only selects the session; the model itself is given the inner voice id that comes
// with it. A failed lookup returns before any input is built.
Result<PreparedRun> prepare_duration(const Status& status,
                                     std::span<const std::int64_t> phoneme_list, StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                serving_session(status, style_id, TalkOperation::PredictDuration));
  return PreparedRun{std::move(serving.cell),
                     make_predict_duration_inputs({array1_from_slice(phoneme_list),
                                                   make_speaker_id(serving.inner_voice_id.value)})};
}

// The count is compared with the number of phonemes sent, since with_lengths later uses phoneme
// positions as indices into this result. The minimum length is applied last, to the whole output,
// so the result may hold more entries than there were phonemes.
Result<std::vector<PositiveFinite>> checked_durations(ArrayF32 output, std::size_t phonemes) {
  QL_TRY_ASSIGN(std::vector<float> lengths,
                ensure_finite_output(array_into_vec(std::move(output)), describe_predict_duration));
  QL_TRY(ensure_output_length("predict_duration", lengths.size(), phonemes));
  return ensure_minimum_phoneme_length(lengths);
}

Result<PreparedRun> prepare_intonation(const Status& status, const IntonationInputs& lists,
                                       StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                serving_session(status, style_id, TalkOperation::PredictIntonation));
  // The declared length comes from the vowel list alone. The other five lists must have the same
  // length, which intonation_inputs_of arranges by sampling its flags at the vowel positions.
  const std::size_t m = lists.vowel_phoneme_list.size();
  return PreparedRun{std::move(serving.cell), make_predict_intonation_inputs(
                                                  {make_length_scalar(static_cast<std::int64_t>(m)),
                                                   ArrayI64::vector(lists.vowel_phoneme_list),
                                                   ArrayI64::vector(lists.consonant_phoneme_list),
                                                   ArrayI64::vector(lists.start_accent_list),
                                                   ArrayI64::vector(lists.end_accent_list),
                                                   ArrayI64::vector(lists.start_accent_phrase_list),
                                                   ArrayI64::vector(lists.end_accent_phrase_list),
                                                   make_speaker_id(serving.inner_voice_id.value)})};
}

// Returns the values as the model gave them. Unvoiced moras are set to 0 only in with_pitch, so a
// direct caller of predict_intonation still sees their raw predictions.
Result<std::vector<float>> checked_intonation(ArrayF32 output, std::size_t vowels) {
  QL_TRY_ASSIGN(std::vector<float> f0, ensure_finite_output(array_into_vec(std::move(output)),
                                                            describe_predict_intonation));
  QL_TRY(ensure_output_length("predict_intonation", f0.size(), vowels));
  return f0;
}

// The phoneme list of validated phrases and where their mora tails sit in it.
struct LengthPlan {
  AccentPhrases phrases;
  std::vector<std::int64_t> phoneme_ids;
  // Indices into phoneme_ids, and therefore into the predicted lengths. Entry 0 belongs to the
  // leading pau.
  std::vector<std::size_t> vowel_positions;
};

Result<LengthPlan> plan_lengths(AccentPhrases phrases) {
  // Validation precedes flattening, so an invalid phrase is reported without a model run.
  QL_TRY(validate_accent_phrases(phrases));
  FlattenedAccentPhrases flat = flatten_accent_phrases(phrases);
  MoraPhonemes split = split_mora_phonemes(flat.phoneme_ids);
  return LengthPlan{std::move(phrases), std::move(flat.phoneme_ids),
                    std::move(split.vowel_positions)};
}

// Walks the phrases in flattening order, one vowel position per mora and one per pause mora. For
// the phonemes pau, k, o, pau the first mora reads position 2: its vowel takes lengths[2] and its
// consonant lengths[1]. The lengths of the leading and trailing pau are dropped.
AccentPhrases with_lengths(LengthPlan plan, const std::vector<PositiveFinite>& lengths) {
  std::size_t k = 0;
  for (AccentPhrase& phrase : plan.phrases) {
    for (Mora& mora : phrase.moras) {
      // The increment comes before the read in order to pass over the leading pau.
      const std::size_t p = plan.vowel_positions[++k];
      mora.vowel_length = lengths[p];
      // A consonant sits directly before its vowel in the phoneme list. Without one, p - 1 belongs
      // to an earlier phoneme and must not be used.
      if (mora.consonant) mora.consonant_length = lengths[p - 1];
    }
    if (phrase.pause_mora) {
      phrase.pause_mora->vowel_length = lengths[plan.vowel_positions[++k]];
    }
  }
  return std::move(plan.phrases);
}

// The phrases waiting for their pitches, with the model inputs derived from them.
struct PitchPlan {
  AccentPhrases phrases;
  IntonationInputs inputs;
};

Result<PitchPlan> plan_pitch(AccentPhrases phrases) {
  QL_TRY(validate_accent_phrases(phrases));
  // Computed before the return moves the phrases away.
  IntonationInputs inputs = intonation_inputs_of(phrases);
  return PitchPlan{std::move(phrases), std::move(inputs)};
}

// Zeroes the unvoiced entries, then hands out one value per mora and pause mora, starting after
// the leading pau. With the vowels pau, o, U, pau and the values 0.1, 5.6, 5.2, 0.3, the list
// becomes 0, 5.6, 0, 0 and the two moras get 5.6 and 0.
AccentPhrases with_pitch(AccentPhrases phrases, const std::vector<std::int64_t>& vowels,
                         std::vector<float> f0) {
  // Bounded by the vowels, not by f0, which checked_intonation allows to be longer.
  for (std::size_t i = 0; i < vowels.size(); ++i) {
    if (is_unvoiced_vowel(vowels[i])) f0[i] = 0.0f;
  }
  std::size_t k = 0;
  for (AccentPhrase& phrase : phrases) {
    for (Mora& mora : phrase.moras) mora.pitch = f0[++k];
    if (phrase.pause_mora) phrase.pause_mora->pitch = f0[++k];
  }
  return phrases;
}

}  // namespace

template <class Flavour>
InFlavour<Flavour, Result<std::vector<PositiveFinite>>> predict_duration(
    std::shared_ptr<const SynthesizerShared> synth, std::vector<std::int64_t> phoneme_list,
    StyleId style_id) {
  // Taken before the list is moved into the first step; the check after the run needs it.
  const std::size_t phonemes = phoneme_list.size();
  return Flavour::and_then(
      Flavour::start([synth = std::move(synth), list = std::move(phoneme_list), style_id] {
        return prepare_duration(synth->status, list, style_id);
      }),
      [phonemes](PreparedRun run) {
        return run_operation<Flavour>(
            std::move(run), {}, convert_predict_duration_output,
            [phonemes](ArrayF32 output) { return checked_durations(std::move(output), phonemes); });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> predict_intonation(
    std::shared_ptr<const SynthesizerShared> synth, IntonationInputs inputs, StyleId style_id) {
  // Saved for the output check, because the inputs are moved into the first step.
  const std::size_t vowels = inputs.vowel_phoneme_list.size();
  return Flavour::and_then(
      Flavour::start([synth = std::move(synth), inputs = std::move(inputs), style_id] {
        return prepare_intonation(synth->status, inputs, style_id);
      }),
      [vowels](PreparedRun run) {
        return run_operation<Flavour>(
            std::move(run), {}, convert_predict_intonation_output,
            [vowels](ArrayF32 output) { return checked_intonation(std::move(output), vowels); });
      });
}

// The phrases travel inside the plan while the model runs and are filled in only after the lengths
// have passed their checks. On an error the caller gets no partly changed phrases.
template <class Flavour>
InFlavour<Flavour, Result<AccentPhrases>> replace_phoneme_length(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id) {
  return Flavour::and_then(
      Flavour::start(
          [phrases = std::move(phrases)]() mutable { return plan_lengths(std::move(phrases)); }),
      [synth = std::move(synth), style_id](LengthPlan plan) {
        // Moved to a local first, since the call below also moves the whole plan into its second
        // argument. The order in which arguments are evaluated is unspecified, so the ids could
        // otherwise be taken from an emptied plan.
        std::vector<std::int64_t> ids = std::move(plan.phoneme_ids);
        return Flavour::and_then(
            predict_duration<Flavour>(synth, std::move(ids), style_id),
            [plan = std::move(plan)](std::vector<PositiveFinite> lengths) mutable
            -> Result<AccentPhrases> { return with_lengths(std::move(plan), lengths); });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<AccentPhrases>> replace_mora_pitch(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id) {
  return Flavour::and_then(
      Flavour::start(
          [phrases = std::move(phrases)]() mutable { return plan_pitch(std::move(phrases)); }),
      [synth = std::move(synth), style_id](PitchPlan plan) {
        // A copy, because the inputs go to the model run while with_pitch still needs the vowel
        // ids afterwards to find the unvoiced moras.
        std::vector<std::int64_t> vowels = plan.inputs.vowel_phoneme_list;
        return Flavour::and_then(
            predict_intonation<Flavour>(synth, std::move(plan.inputs), style_id),
            [phrases = std::move(plan.phrases),
             vowels = std::move(vowels)](std::vector<float> f0) mutable -> Result<AccentPhrases> {
              return with_pitch(std::move(phrases), vowels, std::move(f0));
            });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<AccentPhrases>> replace_mora_data(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id) {
  // The pitch step receives the phrases that already carry their new lengths, and does not start
  // if the length step fails. synth is copied in both arguments; moving it in one could leave the
  // other with an empty pointer.
  return Flavour::and_then(replace_phoneme_length<Flavour>(synth, std::move(phrases), style_id),
                           [synth, style_id](AccentPhrases with_lengths) {
                             return replace_mora_pitch<Flavour>(synth, std::move(with_lengths),
                                                                style_id);
                           });
}

// Explicit instantiations, as the template bodies are visible only in this source file. A template
// added here for outside use needs an entry too.
#define QL_INSTANTIATE(Flavour)                                                               \
  template InFlavour<Flavour, Result<std::vector<PositiveFinite>>> predict_duration<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, std::vector<std::int64_t>, StyleId);          \
  template InFlavour<Flavour, Result<std::vector<float>>> predict_intonation<Flavour>(        \
      std::shared_ptr<const SynthesizerShared>, IntonationInputs, StyleId);                   \
  template InFlavour<Flavour, Result<AccentPhrases>> replace_phoneme_length<Flavour>(         \
      std::shared_ptr<const SynthesizerShared>, AccentPhrases, StyleId);                      \
  template InFlavour<Flavour, Result<AccentPhrases>> replace_mora_pitch<Flavour>(             \
      std::shared_ptr<const SynthesizerShared>, AccentPhrases, StyleId);                      \
  template InFlavour<Flavour, Result<AccentPhrases>> replace_mora_data<Flavour>(              \
      std::shared_ptr<const SynthesizerShared>, AccentPhrases, StyleId);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<std::vector<PositiveFinite>> predict_duration(const SynthesizerShared& synth,
                                                     std::span<const std::int64_t> phoneme_list,
                                                     StyleId style_id) {
  // The template owns its list, so the span's elements are copied into a vector.
  return predict_duration<SingleTasked>(
      borrowed(synth), std::vector<std::int64_t>(phoneme_list.begin(), phoneme_list.end()),
      style_id);
}

Result<std::vector<float>> predict_intonation(const SynthesizerShared& synth,
                                              const IntonationInputs& inputs, StyleId style_id) {
  return predict_intonation<SingleTasked>(borrowed(synth), inputs, style_id);
}

Result<AccentPhrases> replace_phoneme_length(const SynthesizerShared& synth,
                                             const AccentPhrases& phrases, StyleId style_id) {
  return replace_phoneme_length<SingleTasked>(borrowed(synth), phrases, style_id);
}

Result<AccentPhrases> replace_mora_pitch(const SynthesizerShared& synth,
                                         const AccentPhrases& phrases, StyleId style_id) {
  return replace_mora_pitch<SingleTasked>(borrowed(synth), phrases, style_id);
}

Result<AccentPhrases> replace_mora_data(const SynthesizerShared& synth,
                                        const AccentPhrases& phrases, StyleId style_id) {
  return replace_mora_data<SingleTasked>(borrowed(synth), phrases, style_id);
}

// Builds the per-mora model inputs from the phrases. The accent flags are first laid out per
// phoneme, parallel to the flattened ids, and then sampled at the vowel positions, so that every
// list has one entry per mora tail, pauses included.
IntonationInputs intonation_inputs_of(const AccentPhrases& phrases) {
  const FlattenedAccentPhrases flat = flatten_accent_phrases(phrases);
  MoraPhonemes split = split_mora_phonemes(flat.phoneme_ids);
  // Per phoneme: 0 for the leading pau, each phrase's flags, 0 for the trailing pau.
  auto flags = [&](auto target_of) {
    // The zeros at both ends stand for the leading and trailing pau. Without the first one, each
    // flag would sit one place off its phoneme.
    std::vector<std::int64_t> per_phoneme = {0};
    for (const AccentPhrase& phrase : phrases) {
      append_mora_position_flags(&per_phoneme, phrase, target_of(phrase));
    }
    per_phoneme.push_back(0);
    std::vector<std::int64_t> sampled;
    sampled.reserve(split.vowel_positions.size());
    // at() throws if the flags fall short of the phoneme list, rather than reading past the end.
    for (std::size_t p : split.vowel_positions) sampled.push_back(per_phoneme.at(p));
    return sampled;
  };
  IntonationInputs inputs;
  // An accent of 1 targets mora 0, any other accent mora 1.
  inputs.start_accent_list = flags([](const AccentPhrase& p) { return p.accent == 1 ? 0 : 1; });
  // The accent counts from 1 and the target from 0: accent 3 gives target 2.
  inputs.end_accent_list = flags([](const AccentPhrase& p) { return target_index(p.accent - 1); });
  inputs.start_accent_phrase_list = flags([](const AccentPhrase&) { return 0; });
  inputs.end_accent_phrase_list = flags([](const AccentPhrase&) { return -1; });
  inputs.vowel_phoneme_list = std::move(split.vowel_ids);
  inputs.consonant_phoneme_list = std::move(split.consonant_ids);
  return inputs;
}

}  // namespace quorlith

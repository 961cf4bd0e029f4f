/*
 * Builds singing queries from a score by running up to three models in a fixed order: consonant
 * lengths, then f0, then volume, as each needs the result before it. Every model step has the same
 * shape: a prepare function resolves the style and builds the tensors, then run_teacher runs them
 * and checks the output. The f0-only and volume-only entries skip the earlier models and take the
 * phonemes, and for volume also the f0, from the given query, after pairing it with the score.
 */
#include "synthesizer/song/singing_queries.h"

#include <span>
#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/song/frame_query_warnings.h"
#include "engine/song/song_error.h"
#include "engine/song/song_interpretation.h"
#include "engine/song/song_validation.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

// Given only to the volume run that starts from a caller's query, the one case where f0 and frames
// can come with different lengths from outside.
constexpr const char* kF0LengthNote =
    "おそらく`f0`の長さが、`frame_length`の合計値と異なるためです";

// The two overloads let the prepare functions write integer and float inputs alike; each takes its
// vector by value so that callers can move it in.
ArrayI64 batch(std::vector<std::int64_t> values) {
  return add_batch_axis(ArrayI64::vector(std::move(values)));
}
ArrayF32 batch(std::vector<float> values) {
  return add_batch_axis(ArrayF32::vector(std::move(values)));
}

// The model's output reduced to one axis, as a list.
template <class Array>
auto squeezed(Array output) -> Result<decltype(array_into_vec(std::move(output)))> {
  // Fails when the output cannot be reduced, so a model with an unexpected output shape ends in an
  // error instead of a misread list.
  QL_TRY_ASSIGN(Array values, squeeze_trailing_axis(std::move(output)));
  return array_into_vec(std::move(values));
}

// The run of a singing-teacher step (an empty result when there was nothing to run).
template <class Flavour, class Array, class Check>
auto run_teacher(PreparedRun run, CauseOr<Array> (*convert)(std::vector<OutputTensor>), Check check,
                 const char* note = nullptr) {
  using Checked = std::invoke_result_t<Check&, Array>;
  // A run without a cell comes from empty input. It yields an empty list without calling `check`,
  // in the same type that a real run would give.
  if (!run.cell) return Flavour::ready(Checked(typename Checked::value_type{}));
  // The `false` makes these runs not cancellable, whatever the flavour; `note` may be null and
  // then adds nothing.
  return run_operation<Flavour>(std::move(run), {false, note}, convert, std::move(check));
}

// Unlike the two functions below, this has no shortcut for empty input: the session is looked up
// and the model runs whatever the features hold.
Result<PreparedRun> prepare_consonant_length(const Status& status, NoteFeatureArrays features,
                                             StyleId style_id) {
  QL_TRY_ASSIGN(ServingSession serving,
                status.session_for<SingingTeacherDomain>(
                    style_id, SingingTeacherOperation::PredictSingConsonantLength));
  // Moving the cell out leaves `inner_voice_id` untouched, so it can still be read for the speaker
  // input further down.
  return PreparedRun{std::move(serving.cell),
                     make_predict_sing_consonant_length_inputs(
                         {batch(std::move(features.consonants)), batch(std::move(features.vowels)),
                          batch(std::move(features.note_durations)),
                          make_speaker_id(serving.inner_voice_id.value)})};
}

Result<PreparedRun> prepare_f0(const Status& status, FrameNoteArrays frames, StyleId style_id) {
  // Both arrays must be empty to skip the run. The style is still resolved, so an unknown one is
  // an error for an empty query as well.
  if (frames.phonemes.empty() && frames.notes.empty()) {
    QL_TRY(status.ids_for<SingingTeacherDomain>(style_id));
    return PreparedRun{};
  }
  QL_TRY_ASSIGN(ServingSession serving, status.session_for<SingingTeacherDomain>(
                                            style_id, SingingTeacherOperation::PredictSingF0));
  return PreparedRun{std::move(serving.cell),
                     make_predict_sing_f0_inputs({batch(std::move(frames.phonemes)),
                                                  batch(std::move(frames.notes)),
                                                  make_speaker_id(serving.inner_voice_id.value)})};
}

Result<PreparedRun> prepare_volume(const Status& status, FrameNoteArrays frames,
                                   std::vector<float> f0, StyleId style_id) {
  // The f0 counts too: with no frames but some f0 values the model is run, and the mismatch is
  // left for it to report.
  if (frames.phonemes.empty() && frames.notes.empty() && f0.empty()) {
    QL_TRY(status.ids_for<SingingTeacherDomain>(style_id));
    return PreparedRun{};
  }
  QL_TRY_ASSIGN(ServingSession serving, status.session_for<SingingTeacherDomain>(
                                            style_id, SingingTeacherOperation::PredictSingVolume));
  return PreparedRun{std::move(serving.cell),
                     make_predict_sing_volume_inputs(
                         {batch(std::move(frames.phonemes)), batch(std::move(frames.notes)),
                          batch(std::move(f0)), make_speaker_id(serving.inner_voice_id.value)})};
}

// Rejects NaN, infinite and negative values. checked_f0 relies on this when it later converts the
// same list and treats a bad value as an internal error.
Result<std::vector<float>> checked_f0s(ArrayF32 output) {
  QL_TRY_ASSIGN(std::vector<float> f0, squeezed(std::move(output)));
  return ensure_finite_non_negative_output(std::move(f0), describe_predict_sing_f0);
}

// Only finiteness is required here; a negative volume passes, unlike a negative f0.
Result<std::vector<float>> checked_volumes(ArrayF32 output) {
  QL_TRY_ASSIGN(std::vector<float> volumes, squeezed(std::move(output)));
  return ensure_finite_output(std::move(volumes), describe_predict_sing_volume);
}

// The model steps, in an execution flavour.

template <class Flavour>
InFlavour<Flavour, Result<std::vector<std::int64_t>>> predict_sing_consonant_length(
    std::shared_ptr<const SynthesizerShared> shared, NoteFeatureArrays features, StyleId style_id) {
  // Preparation is a step of its own, so a style error ends the chain before any run. The lambda
  // is mutable because the arrays are moved out of its captures into the tensors.
  return Flavour::and_then(
      Flavour::start(
          [shared = std::move(shared), features = std::move(features), style_id]() mutable {
            return prepare_consonant_length(shared->status, std::move(features), style_id);
          }),
      [](PreparedRun run) {
        // Only the shape is handled here. Whether the lengths suit the notes is decided in
        // ensure_consonant_lengths_fit, which has the score at hand.
        return run_teacher<Flavour>(std::move(run), convert_predict_sing_consonant_length_output,
                                    [](ArrayI64 lengths) { return squeezed(std::move(lengths)); });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> predict_sing_f0(
    std::shared_ptr<const SynthesizerShared> shared, FrameNoteArrays frames, StyleId style_id) {
  return Flavour::and_then(
      Flavour::start([shared = std::move(shared), frames = std::move(frames), style_id]() mutable {
        return prepare_f0(shared->status, std::move(frames), style_id);
      }),
      [](PreparedRun run) {
        // The value check is part of the run, so whoever receives this f0 list can count on
        // finite, non-negative entries.
        return run_teacher<Flavour>(std::move(run), convert_predict_sing_f0_output, checked_f0s);
      });
}

template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> predict_sing_volume(
    std::shared_ptr<const SynthesizerShared> shared, FrameNoteArrays frames, std::vector<float> f0,
    StyleId style_id, const char* note = nullptr) {
  // `note` is captured as a bare pointer, so it must point to text that outlives the task, as a
  // string literal does.
  return Flavour::and_then(
      Flavour::start([shared = std::move(shared), frames = std::move(frames), f0 = std::move(f0),
                      style_id]() mutable {
        return prepare_volume(shared->status, std::move(frames), std::move(f0), style_id);
      }),
      [note](PreparedRun run) {
        return run_teacher<Flavour>(std::move(run), convert_predict_sing_volume_output,
                                    checked_volumes, note);
      });
}

// A note without a mora counts as having no consonant, and so does a mora whose consonant id is
// negative.
bool has_consonant(const ValidatedNote& note) {
  return note.mora && note.mora->consonant_id >= 0;
}

// The predicted consonant lengths must fit the notes: one per note, non-zero exactly
// for the notes whose mora has a consonant.
Result<void> ensure_consonant_lengths_fit(std::span<const std::int64_t> lengths,
                                          const ValidatedScore& score) {
  // Every mismatch is reported as a failed model run and not as a bad score, since the score was
  // validated before and the lengths are the model's.
  const auto fault = [](const char* text) { return run_model_error(make_cause(text)); };
  // Tested before the size comparison, so an empty output gets its own message and is an error
  // even for a score without notes.
  if (lengths.empty()) return fault("output is an empty array");
  if (lengths.size() != score.notes().size()) return fault("wrong length");
  // For three notes, one without a mora, one with a consonant and one with a vowel only, the
  // lengths 0, 5, 0 pass. With 0, 0, 0 the second note fails, and with 2, 5, 0 the first does.
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const bool consonant = has_consonant(score.notes()[i]);
    if (!consonant && lengths[i] != 0) {
      return fault("inferred non-zero for mora without a consonant");
    }
    if (consonant && lengths[i] == 0) return fault("inferred `0` for mora with a consonant");
  }
  return ok();
}

// Use this only on lists that came through checked_f0s: a value that PositiveFinite refuses ends
// in internal_error, not in an error the caller could handle.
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
  // The phonemes come from the caller and may not belong to this score, so the pairing can fail;
  // that becomes IncompatibleQueries before any style lookup or model run.
  const auto pairs = pair_frame_phonemes_with_score(query.phonemes, score);
  if (!pairs) return Error(errors::IncompatibleQueries{});
  return frame_note_arrays(*pairs);
}

// A score checked for its consonant lengths, with what the query is built of.
struct ScorePlan {
  ValidatedScore notes;
  NoteFeatureArrays features;
};

Result<ScorePlan> plan_score(const Score& score) {
  // The features are computed from the validated notes, and before those are moved into the plan.
  QL_TRY_ASSIGN(ValidatedScore notes, validate_score(score));
  NoteFeatureArrays features = note_feature_arrays(notes);
  return ScorePlan{std::move(notes), std::move(features)};
}

// The phonemes of the query and its per-frame arrays, from the consonant lengths.
struct PhonemePlan {
  std::vector<FramePhoneme> phonemes;
  FrameNoteArrays frames;
};

Result<PhonemePlan> plan_phonemes(const ValidatedScore& notes,
                                  const std::vector<std::int64_t>& note_durations,
                                  const std::vector<std::int64_t>& consonant_lengths) {
  // Must come first: the steps below combine lengths and notes by position and rely on one length
  // per note.
  QL_TRY(ensure_consonant_lengths_fit(consonant_lengths, notes));
  const std::vector<U53> lengths = phoneme_lengths_from_notes(consonant_lengths, note_durations);
  std::vector<FramePhoneme> phonemes = join_frame_phonemes(lengths, phonemes_from_notes(notes));
  // This pairing has no failure case, unlike the one in compatible_frame_arrays, because the
  // phonemes were just made from these very notes.
  FrameNoteArrays frames = frame_note_arrays(pair_frame_phonemes_built_from_score(phonemes, notes));
  return PhonemePlan{std::move(phonemes), std::move(frames)};
}

// f0, then volume from that f0, and the query of the phonemes with both.
template <class Flavour>
InFlavour<Flavour, Result<FrameAudioQuery>> query_of_phonemes(
    std::shared_ptr<const SynthesizerShared> shared, PhonemePlan plan, StyleId style_id) {
  // Copied up front because both models need the frames. The f0 call and the capture that moves
  // `plan` are arguments of one call, whose evaluation order is unspecified, so reading
  // `plan.frames` there could find it already emptied.
  FrameNoteArrays frames = plan.frames;
  return Flavour::and_then(
      predict_sing_f0<Flavour>(shared, std::move(frames), style_id),
      [shared, style_id, plan = std::move(plan)](std::vector<float> f0) mutable {
        // `f0` goes by copy to the volume model and again into the last step, so neither use
        // depends on the order of the other. Frames and phonemes are separate members and can be
        // moved independently.
        return Flavour::and_then(
            predict_sing_volume<Flavour>(shared, std::move(plan.frames), f0, style_id),
            [phonemes = std::move(plan.phonemes),
             f0](std::vector<float> volume) mutable -> Result<FrameAudioQuery> {
              // Only these three fields are set; all others keep the defaults of FrameAudioQuery.
              FrameAudioQuery query;
              query.f0 = checked_f0(f0);
              query.volume = std::move(volume);
              query.phonemes = std::move(phonemes);
              return query;
            });
      });
}

}  // namespace

template <class Flavour>
InFlavour<Flavour, Result<FrameAudioQuery>> create_sing_frame_audio_query(
    std::shared_ptr<const SynthesizerShared> shared, Score score, StyleId style_id) {
  using Query = Result<FrameAudioQuery>;
  // The score is validated before the style is looked up, so an invalid score is the error
  // reported when both are wrong.
  return Flavour::and_then(
      Flavour::start([score = std::move(score)] { return plan_score(score); }),
      [shared, style_id](ScorePlan plan) {
        // Copied before the features are moved into the model's input: the same durations are
        // needed again to turn the predicted consonant lengths into phoneme lengths.
        std::vector<std::int64_t> durations = plan.features.note_durations;
        return Flavour::and_then(
            predict_sing_consonant_length<Flavour>(shared, std::move(plan.features), style_id),
            [shared, style_id, notes = std::move(plan.notes), durations = std::move(durations)](
                std::vector<std::int64_t> consonant_lengths) -> InFlavour<Flavour, Query> {
              // Handled by hand because success continues with a flavoured chain while failure is
              // a plain error; `ready` gives both the same type. Lengths that do not fit stop
              // here, before f0 or volume is run.
              Result<PhonemePlan> phonemes = plan_phonemes(notes, durations, consonant_lengths);
              if (!phonemes) return Flavour::ready(Query(std::move(phonemes).error()));
              return query_of_phonemes<Flavour>(shared, std::move(*phonemes), style_id);
            });
      });
}

template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_f0(
    std::shared_ptr<const SynthesizerShared> shared, Score score, FrameAudioQuery query,
    StyleId style_id) {
  // The order sets which error wins: an invalid score, then a query that does not match it, then
  // the style. The length of the query's f0 is not examined, since only its phonemes are used.
  return Flavour::and_then(Flavour::start([score = std::move(score),
                                           query = std::move(query)]() -> Result<FrameNoteArrays> {
                             QL_TRY_ASSIGN(const ValidatedScore notes, validate_score(score));
                             warn_if_non_default_sampling_rate(query);
                             return compatible_frame_arrays(notes, query);
                           }),
                           [shared = std::move(shared), style_id](FrameNoteArrays frames) {
                             return predict_sing_f0<Flavour>(shared, std::move(frames), style_id);
                           });
}

// Predicts volume from the f0 in the given query, edited or not; f0 is not predicted again.
template <class Flavour>
InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_volume(
    std::shared_ptr<const SynthesizerShared> shared, Score score, FrameAudioQuery query,
    StyleId style_id) {
  // Carries what the second step needs, so that the score and the query can be released with the
  // first.
  struct Prepared {
    FrameNoteArrays frames;
    std::vector<float> f0;
    bool f0_differs = false;
  };
  return Flavour::and_then(
      Flavour::start([score = std::move(score), query = std::move(query)]() -> Result<Prepared> {
        QL_TRY_ASSIGN(const ValidatedScore notes, validate_score(score));
        warn_if_non_default_sampling_rate(query);
        // A wrong f0 length only warns; the model is tried all the same, and the flag set below
        // gives its failure an explanation.
        warn_f0_length_mismatch(query);
        QL_TRY_ASSIGN(FrameNoteArrays frames, compatible_frame_arrays(notes, query));
        // With phonemes of 2, 3 and 4 frames the total is 9, so an f0 list of 8 values sets
        // `f0_differs`. The f0 values are turned back into plain floats for the tensor.
        return Prepared{std::move(frames), std::vector<float>(query.f0.begin(), query.f0.end()),
                        query.f0.size() != total_frame_length(query.phonemes)};
      }),
      [shared = std::move(shared), style_id](Prepared prepared) {
        // The flag is a separate member, so moving the frames and the f0 out does not affect it.
        return predict_sing_volume<Flavour>(shared, std::move(prepared.frames),
                                            std::move(prepared.f0), style_id,
                                            prepared.f0_differs ? kF0LengthNote : nullptr);
      });
}

// The three public templates are defined in this source file, so callers can link only flavours
// listed below; the internal steps are instantiated through them.
#define QL_INSTANTIATE(Flavour)                                                                \
  template InFlavour<Flavour, Result<FrameAudioQuery>> create_sing_frame_audio_query<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, Score, StyleId);                               \
  template InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_f0<Flavour>(       \
      std::shared_ptr<const SynthesizerShared>, Score, FrameAudioQuery, StyleId);              \
  template InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_volume<Flavour>(   \
      std::shared_ptr<const SynthesizerShared>, Score, FrameAudioQuery, StyleId);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<FrameAudioQuery> create_sing_frame_audio_query(const SynthesizerShared& shared,
                                                      const Score& score, StyleId style_id) {
  // Naming SingleTasked selects the template instead of this overload. The score is copied, as the
  // template owns its inputs, while the record is merely lent until the call returns.
  return create_sing_frame_audio_query<SingleTasked>(borrowed(shared), score, style_id);
}

Result<std::vector<float>> create_sing_frame_f0(const SynthesizerShared& shared, const Score& score,
                                                const FrameAudioQuery& query, StyleId style_id) {
  return create_sing_frame_f0<SingleTasked>(borrowed(shared), score, query, style_id);
}

Result<std::vector<float>> create_sing_frame_volume(const SynthesizerShared& shared,
                                                    const Score& score,
                                                    const FrameAudioQuery& query,
                                                    StyleId style_id) {
  // Both the score and the query are copied here, so the caller's objects stay unchanged whatever
  // the outcome.
  return create_sing_frame_volume<SingleTasked>(borrowed(shared), score, query, style_id);
}

}  // namespace quorlith

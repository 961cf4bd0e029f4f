#pragma once

// Singing queries from a score: the consonant lengths, f0 and volume of every frame,
// predicted by the singing-teacher models of the loaded model that serves the style.
//
//   QL_TRY_ASSIGN(FrameAudioQuery query, create_sing_frame_audio_query(shared, score, style));
//   ... the caller edits query.phonemes or query.f0 ...
//   QL_TRY_ASSIGN(query.volume, create_sing_frame_volume(shared, score, query, style));
//
// Each call checks in this order: the score (InvalidQuery), the pairing of the query's
// phonemes with the score (IncompatibleQueries), the style (StyleNotFound), then the
// runs and their outputs (RunModel). Runs are inline, one after the other, on the
// calling thread; none is cancellable. Inputs are only read.
//
// In an execution flavour (the shared record and the records are kept by the job):
//
//   auto query = create_sing_frame_audio_query<asyncs::BlockingThreadPool>(ptr, score, style);
//   query.wait() / query.poll(wake)   // a Task; SingleTasked gives the Result itself
//
// The worker-pool flavour runs the whole operation as one job, so every model run
// goes to its end even when the task is abandoned meanwhile.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/song/score.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

// A complete query: phonemes with their frame lengths (each consonant taken from the
// end of the note before it), then f0 and volume per frame as the models give them.
Result<FrameAudioQuery> create_sing_frame_audio_query(const SynthesizerShared& shared,
                                                      const Score& score, StyleId style_id);
// Fresh f0 values for the query's phonemes; its own f0 and volume are not read.
Result<std::vector<float>> create_sing_frame_f0(const SynthesizerShared& shared, const Score& score,
                                                const FrameAudioQuery& query, StyleId style_id);
// Fresh volumes for the query's phonemes and f0; its own volume is not read.
Result<std::vector<float>> create_sing_frame_volume(const SynthesizerShared& shared,
                                                    const Score& score,
                                                    const FrameAudioQuery& query, StyleId style_id);

// The model steps. One value per note, as the model gives it.
Result<std::vector<std::int64_t>> predict_sing_consonant_length(
    const Status& status, std::vector<std::int64_t> consonants, std::vector<std::int64_t> vowels,
    std::vector<std::int64_t> note_durations, StyleId style_id);
// Finite values with the sign bit clear. Empty inputs only resolve the style.
Result<std::vector<float>> predict_sing_f0(const Status& status,
                                           std::vector<std::int64_t> frame_phonemes,
                                           std::vector<std::int64_t> frame_notes, StyleId style_id);
// Finite values. Empty inputs only resolve the style.
Result<std::vector<float>> predict_sing_volume(const Status& status,
                                               std::vector<std::int64_t> frame_phonemes,
                                               std::vector<std::int64_t> frame_notes,
                                               std::vector<float> f0, StyleId style_id);

template <class Flavour>
auto create_sing_frame_audio_query(std::shared_ptr<const SynthesizerShared> shared, Score score,
                                   StyleId style_id) {
  return Flavour::run([shared = std::move(shared), score = std::move(score), style_id] {
    return create_sing_frame_audio_query(*shared, score, style_id);
  });
}

template <class Flavour>
auto create_sing_frame_f0(std::shared_ptr<const SynthesizerShared> shared, Score score,
                          FrameAudioQuery query, StyleId style_id) {
  return Flavour::run([shared = std::move(shared), score = std::move(score),
                       query = std::move(query),
                       style_id] { return create_sing_frame_f0(*shared, score, query, style_id); });
}

template <class Flavour>
auto create_sing_frame_volume(std::shared_ptr<const SynthesizerShared> shared, Score score,
                              FrameAudioQuery query, StyleId style_id) {
  return Flavour::run(
      [shared = std::move(shared), score = std::move(score), query = std::move(query), style_id] {
        return create_sing_frame_volume(*shared, score, query, style_id);
      });
}

}  // namespace quorlith

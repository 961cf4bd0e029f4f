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
// runs and their outputs (RunModel). Runs are one after the other; none is
// cancellable. Inputs are only read. A failed volume prediction for a query whose f0
// length differs from its frame total carries a note saying so.
//
// In an execution flavour (asyncs/flavour.h; the steps keep the shared record and the
// records themselves):
//
//   auto query = create_sing_frame_audio_query<asyncs::BlockingThreadPool>(ptr, score, style);
//   query.poll(wake)   // a Task; SingleTasked gives the Result itself
//
// In the worker-pool flavour each model run is a step of its own and the steps between
// them are continuations; abandoning the task stops the call before its next run, a run
// in progress goes on to its end. The forms without a flavour are the SingleTasked ones.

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
template <class Flavour>
asyncs::InFlavour<Flavour, Result<FrameAudioQuery>> create_sing_frame_audio_query(
    std::shared_ptr<const SynthesizerShared> shared, Score score, StyleId style_id);
// Fresh f0 values for the query's phonemes; its own f0 and volume are not read.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_f0(
    std::shared_ptr<const SynthesizerShared> shared, Score score, FrameAudioQuery query,
    StyleId style_id);
// Fresh volumes for the query's phonemes and f0; its own volume is not read.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<float>>> create_sing_frame_volume(
    std::shared_ptr<const SynthesizerShared> shared, Score score, FrameAudioQuery query,
    StyleId style_id);

Result<FrameAudioQuery> create_sing_frame_audio_query(const SynthesizerShared& shared,
                                                      const Score& score, StyleId style_id);
Result<std::vector<float>> create_sing_frame_f0(const SynthesizerShared& shared, const Score& score,
                                                const FrameAudioQuery& query, StyleId style_id);
Result<std::vector<float>> create_sing_frame_volume(const SynthesizerShared& shared,
                                                    const Score& score,
                                                    const FrameAudioQuery& query, StyleId style_id);

}  // namespace quorlith

#pragma once

// Frame synthesis: a frame-level singing query decoded by the frame decoder of the
// loaded model that serves the style, as WAV bytes. Nothing is predicted, padded or
// trimmed; the decoder's wave (24000 Hz) goes straight to PCM.
//
//   QL_TRY_ASSIGN(std::vector<std::uint8_t> wav, frame_synthesis(shared, query, style));
//
//   // in a flavour; the worker-pool one honours `cancellable` for the decoder run
//   auto task = frame_synthesis<asyncs::BlockingThreadPool>(ptr, query, style, cancellable);
//
// Warnings (sampling rate, f0 length, volume length) are logged first and never fail.
// An empty query only resolves the style and gives the 44-byte header. A failed decode
// of a query whose f0 or volume length differs from its frame total carries a note
// saying so.

#include <cstdint>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/song/score.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

// SingleTasked: the Result, on the calling thread (`cancellable` has no effect there);
// BlockingThreadPool: a Task whose preparation, decoder run and encoding are steps of
// their own; the run is cancellable when asked (abandoning the task then stops it).
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<std::uint8_t>>> frame_synthesis(
    std::shared_ptr<const SynthesizerShared> shared, FrameAudioQuery query, StyleId style_id,
    bool cancellable = false);

Result<std::vector<std::uint8_t>> frame_synthesis(const SynthesizerShared& shared,
                                                  const FrameAudioQuery& query, StyleId style_id);

}  // namespace quorlith

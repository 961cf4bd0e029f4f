#pragma once

// Warnings about a frame-level singing query that can still be decoded but probably
// not as meant. They go to the log under "quorlith_core::engine::song::validate" and
// never fail the call.

#include <string_view>

#include "engine/song/score.h"

namespace quorlith {

inline constexpr std::string_view kSongValidateLogTarget = "quorlith_core::engine::song::validate";

// When `outputSamplingRate` is not 24000.
void warn_if_non_default_sampling_rate(const FrameAudioQuery& query);
// When the length of `f0` (or `volume`) differs from the frame total of `phonemes`.
void warn_f0_length_mismatch(const FrameAudioQuery& query);
void warn_volume_length_mismatch(const FrameAudioQuery& query);

}  // namespace quorlith

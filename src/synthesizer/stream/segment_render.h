#pragma once

// Rendering a frame range of an audio feature into PCM: the range's rows with 14
// rows of context on each side go through the streaming renderer, whose wave loses
// 3584 samples (14 frames) at each end; the rest becomes PCM with the feature's
// own options.
//
//   QL_TRY_ASSIGN(auto pcm, render(*synth.shared(), feature, whole_range(feature)));
//   auto later = render<asyncs::BlockingThreadPool>(synth.shared(), shared_feature, range);
//
// In an execution flavour (asyncs/flavour.h), the renderer's run (never cancellable) is
// a step of its own; the forms without a flavour are the SingleTasked ones.

#include <cstdint>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "core/infer/ndarray.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/stream/audio_feature.h"
#include "synthesizer/stream/frame_range.h"

namespace quorlith {

// The feature's whole range, [0, frame length).
FrameRange whole_range(const AudioFeature& feature);

// The range unchanged when 0 ≤ start ≤ end ≤ frame length; otherwise an internal
// error naming the first fault: the start past the end of the feature, the end past
// it, or the start after the end.
FrameRange check_audio_feature_range(const AudioFeature& feature, FrameRange range);

// `spec`: any number of rows of 80 values. The renderer's wave, unchecked.
// StyleNotFound when no loaded streaming model serves the style.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<ArrayF32>> render_audio_segment(
    std::shared_ptr<const SynthesizerShared> synthesizer, ArrayF32 spec, StyleId style_id);

// PCM of the frames of `range`, which the caller has checked. An empty range still
// runs the renderer (on the 28 context rows) and gives no bytes.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<std::uint8_t>>> render(
    std::shared_ptr<const SynthesizerShared> synthesizer, SharedAudioFeature feature,
    FrameRange range);

Result<ArrayF32> render_audio_segment(const SynthesizerShared& synthesizer, ArrayF32 spec,
                                      StyleId style_id);
Result<std::vector<std::uint8_t>> render(const SynthesizerShared& synthesizer,
                                         const AudioFeature& feature, FrameRange range);

}  // namespace quorlith

#pragma once

// Making an audio feature: the streaming feature generator runs once over the
// whole padded query, and 24 rows are cut from each end of its output so that 14
// rows of context remain around the utterance.
//
//   QL_TRY_ASSIGN(AudioFeature feature, precompute_render(*synth.shared(), query, style, true));
//   auto later = precompute_render<asyncs::BlockingThreadPool>(synth.shared(), query, style,
//                                                              true);
//
// In an execution flavour (asyncs/flavour.h), the generator's run (never cancellable)
// is a step of its own; the forms without a flavour are the SingleTasked ones.

#include <cstdint>
#include <optional>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "core/infer/ndarray.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/stream/audio_feature.h"

namespace quorlith {

// Rows of the generator's output cut at each end (38 padding frames − 14).
inline constexpr std::size_t kGeneratorCutRows = 24;

// The feature of a query: its frame count is taken from the query as given (or is
// `frames`, when the caller has already taken it), then it is validated
// (InvalidQuery), its decoder features are built and run through the streaming feature
// generator; the feature keeps the query's PCM options. A frame length other than
// that count is an internal error.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AudioFeature>> precompute_render(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    bool enable_interrogative_upspeak, std::optional<std::uint64_t> frames = std::nullopt);

// `f0`: n values; `phoneme`: n × 45 one-hot values, row after row. The result is
// (n + 28) × 80 values. StyleNotFound when no loaded streaming model serves the
// style; RunModel when the run fails or its output is not (n + 76) × 80.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<float>>> generate_full_intermediate(
    std::shared_ptr<const SynthesizerShared> synthesizer, ArrayF32 f0, ArrayF32 phoneme,
    StyleId style_id);

Result<AudioFeature> precompute_render(const SynthesizerShared& synthesizer,
                                       const AudioQuery& query, StyleId style_id,
                                       bool enable_interrogative_upspeak);
Result<std::vector<float>> generate_full_intermediate(const SynthesizerShared& synthesizer,
                                                      ArrayF32 f0, ArrayF32 phoneme,
                                                      StyleId style_id);

}  // namespace quorlith

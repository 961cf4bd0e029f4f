#pragma once

// Making an audio feature: the streaming feature generator runs once over the
// whole padded query, and 24 rows are cut from each end of its output so that 14
// rows of context remain around the utterance.

#include <cstdint>
#include <vector>

#include "audio_feature.h"
#include "core/infer/ndarray.h"
#include "ids.h"
#include "result.h"
#include "synthesizer_shared.h"

namespace quorlith {

// Rows of the generator's output cut at each end (38 padding frames − 14).
inline constexpr std::size_t kGeneratorCutRows = 24;

// `f0`: n values; `phoneme`: n × 45 one-hot values, row after row. The result is
// (n + 28) × 80 values. StyleNotFound when no loaded streaming model serves the
// style; RunModel when the run fails or its output is not (n + 76) × 80.
Result<std::vector<float>> generate_full_intermediate(const SynthesizerShared& synthesizer,
                                                      ArrayF32 f0, ArrayF32 phoneme,
                                                      StyleId style_id);

}  // namespace quorlith

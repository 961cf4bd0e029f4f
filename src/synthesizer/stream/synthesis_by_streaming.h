#pragma once

// The road of a style that no loaded model serves through its talk domain: the
// query's audio feature from the streaming_talk models, rendered whole, after the
// header fields are checked against the size of the render. Errors in this order:
// InvalidQuery (the query), StyleNotFound (the streaming_talk lookup), RunModel of
// the generator, InvalidQuery (header fields), then the renderer's. The runs are
// never cancellable.
//
//   auto wav = synthesis_by_streaming<asyncs::SingleTasked>(shared, query, style, options);

#include <cstdint>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/common/synthesis_options.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<std::uint8_t>>> synthesis_by_streaming(
    std::shared_ptr<const SynthesizerShared> synth, AudioQuery query, StyleId style_id,
    SynthesisOptions options);

}  // namespace quorlith

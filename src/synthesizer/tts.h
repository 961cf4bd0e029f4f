#pragma once

// Text, or kana notation, to the bytes of a WAV file in one call: the audio query
// with the default scales (mono, 24000 Hz, volume 1), then its synthesis, both for
// the same style. The query never leaves the call.
//
//   QL_TRY_ASSIGN(std::vector<std::uint8_t> wav, tts(synth, "こんにちは", StyleId{0}, {}));
//
// The first failing stage ends the call with its error (query_creation.h, then
// synthesis.h).

#include <cstdint>
#include <string_view>
#include <vector>

#include "asyncs/task.h"
#include "base/ids.h"
#include "base/result.h"
#include "synthesizer/common/synthesis_options.h"
#include "synthesizer/synthesizer.h"

namespace quorlith {

Result<std::vector<std::uint8_t>> tts(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id, const SynthesisOptions& options,
                                      const asyncs::CancelToken& cancel = {});
Result<std::vector<std::uint8_t>> tts_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id,
                                                const SynthesisOptions& options,
                                                const asyncs::CancelToken& cancel = {});

}  // namespace quorlith

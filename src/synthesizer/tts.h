#pragma once

// Text, or kana notation, to the bytes of a WAV file in one call: the audio query
// with the default scales (mono, 24000 Hz, volume 1), then its synthesis, both for
// the same style. The query never leaves the call.
//
//   QL_TRY_ASSIGN(std::vector<std::uint8_t> wav, tts(synth, "こんにちは", StyleId{0}, {}));
//   auto later = tts<asyncs::BlockingThreadPool>(synth, "こんにちは", StyleId{0}, options);
//
// The first failing stage ends the call with its error (query_creation.h, then
// synthesis.h). In the worker-pool flavour the text analysis is a job of its own and
// every later step a continuation; the registry is consulted afresh at each stage.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "synthesizer/common/synthesis_options.h"
#include "synthesizer/synthesizer.h"

namespace quorlith {

template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<std::uint8_t>>> tts(const Synthesizer& synth,
                                                                  std::string_view text,
                                                                  StyleId style_id,
                                                                  SynthesisOptions options);
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<std::uint8_t>>> tts_from_kana(
    std::shared_ptr<const SynthesizerShared> synth, std::string kana, StyleId style_id,
    SynthesisOptions options);

Result<std::vector<std::uint8_t>> tts(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id, const SynthesisOptions& options);
Result<std::vector<std::uint8_t>> tts_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id,
                                                const SynthesisOptions& options);

}  // namespace quorlith

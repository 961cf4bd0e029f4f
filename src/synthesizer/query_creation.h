#pragma once

// Text or kana to accent phrases with predicted lengths and pitch for a style, and
// to audio queries with the default scales.
//
//   QL_TRY_ASSIGN(AudioQuery query, create_audio_query(synth, "こんにちは", StyleId{0}));
//   query.kana == "コンニチワ"
//   auto later = create_audio_query<asyncs::BlockingThreadPool>(synth, "こんにちは", style);
//
// Errors in this order: AnalyzeText (text) or ParseKana (kana), then those of the
// predictions (phoneme_prediction.h): InvalidQuery, StyleNotFound, RunModel. An
// empty text or kana still looks the style up and runs both models.
//
// In an execution flavour (asyncs/flavour.h): the text analysis of a non-empty text is
// a job of its own on the pool, the predictions follow as continuations. The forms
// without a flavour are the SingleTasked ones.

#include <string>
#include <string_view>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "synthesizer/synthesizer.h"

namespace quorlith {

template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<AccentPhrase>>> create_accent_phrases(
    const Synthesizer& synth, std::string_view text, StyleId style_id);
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<AccentPhrase>>> create_accent_phrases_from_kana(
    std::shared_ptr<const SynthesizerShared> synth, std::string kana, StyleId style_id);
// `kana` is the notation written from the final phrases.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AudioQuery>> create_audio_query(const Synthesizer& synth,
                                                                  std::string_view text,
                                                                  StyleId style_id);
// `kana` is the given notation, verbatim.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AudioQuery>> create_audio_query_from_kana(
    std::shared_ptr<const SynthesizerShared> synth, std::string kana, StyleId style_id);

Result<std::vector<AccentPhrase>> create_accent_phrases(const Synthesizer& synth,
                                                        std::string_view text, StyleId style_id);
Result<std::vector<AccentPhrase>> create_accent_phrases_from_kana(const SynthesizerShared& synth,
                                                                  std::string_view kana,
                                                                  StyleId style_id);
Result<AudioQuery> create_audio_query(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id);
Result<AudioQuery> create_audio_query_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id);

}  // namespace quorlith

#pragma once

// The synthesizer's operations in an execution flavour. Each operation is written
// once, synchronously (query_creation.h, phoneme_prediction.h, synthesis.h, tts.h);
// SingleTasked runs it on the calling thread and gives its result, BlockingThreadPool
// runs it as one job on the shared pool and gives a Task of the result.
//
//   auto wav = tts<asyncs::BlockingThreadPool>(synth, "こんにちは", StyleId{0}, {}).wait();
//
// A job owns what it uses: its own references to the synthesizer's shared record
// and text analyzer, and copies of the text, phrases or query. All the steps of one
// call (analysis, predictions, decoding) run one after the other inside its job, so
// a pool thread never waits for another pool job; each step looks the style up in
// the registry afresh. Cancelling or abandoning the task stops a call before its
// decoder run, and during it when `cancellable` is set.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "synthesizer/query_creation.h"
#include "synthesizer/synthesis.h"
#include "synthesizer/synthesizer.h"
#include "synthesizer/talk/phoneme_prediction.h"
#include "synthesizer/tts.h"

namespace quorlith {

template <class Flavour>
auto create_accent_phrases(const Synthesizer& synth, std::string_view text, StyleId style_id) {
  return Flavour::run([synth, text = std::string(text), style_id] {
    return create_accent_phrases(synth, text, style_id);
  });
}

template <class Flavour>
auto create_accent_phrases_from_kana(const Synthesizer& synth, std::string_view kana,
                                     StyleId style_id) {
  return Flavour::run([shared = synth.shared(), kana = std::string(kana), style_id] {
    return create_accent_phrases_from_kana(*shared, kana, style_id);
  });
}

template <class Flavour>
auto create_audio_query(const Synthesizer& synth, std::string_view text, StyleId style_id) {
  return Flavour::run([synth, text = std::string(text), style_id] {
    return create_audio_query(synth, text, style_id);
  });
}

template <class Flavour>
auto create_audio_query_from_kana(const Synthesizer& synth, std::string_view kana,
                                  StyleId style_id) {
  return Flavour::run([shared = synth.shared(), kana = std::string(kana), style_id] {
    return create_audio_query_from_kana(*shared, kana, style_id);
  });
}

template <class Flavour>
auto replace_mora_data(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                       StyleId style_id) {
  return Flavour::run([shared = synth.shared(), phrases = std::move(phrases), style_id] {
    return replace_mora_data(*shared, phrases, style_id);
  });
}

template <class Flavour>
auto replace_phoneme_length(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                            StyleId style_id) {
  return Flavour::run([shared = synth.shared(), phrases = std::move(phrases), style_id] {
    return replace_phoneme_length(*shared, phrases, style_id);
  });
}

template <class Flavour>
auto replace_mora_pitch(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                        StyleId style_id) {
  return Flavour::run([shared = synth.shared(), phrases = std::move(phrases), style_id] {
    return replace_mora_pitch(*shared, phrases, style_id);
  });
}

template <class Flavour>
auto synthesis(const Synthesizer& synth, AudioQuery query, StyleId style_id,
               SynthesisOptions options) {
  return Flavour::run([shared = synth.shared(), query = std::move(query), style_id,
                       options](const asyncs::CancelToken& cancel) {
    return synthesis(*shared, query, style_id, options, cancel);
  });
}

template <class Flavour>
auto tts(const Synthesizer& synth, std::string_view text, StyleId style_id,
         SynthesisOptions options) {
  return Flavour::run(
      [synth, text = std::string(text), style_id, options](const asyncs::CancelToken& cancel) {
        return tts(synth, text, style_id, options, cancel);
      });
}

template <class Flavour>
auto tts_from_kana(const Synthesizer& synth, std::string_view kana, StyleId style_id,
                   SynthesisOptions options) {
  return Flavour::run([shared = synth.shared(), kana = std::string(kana), style_id,
                       options](const asyncs::CancelToken& cancel) {
    return tts_from_kana(*shared, kana, style_id, options, cancel);
  });
}

}  // namespace quorlith

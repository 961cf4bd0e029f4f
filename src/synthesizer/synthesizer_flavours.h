#pragma once

// The synthesizer's operations in an execution flavour, for callers that hold the
// Synthesizer itself (the Python classes). Each operation is written once, as steps
// composed in the flavour (asyncs/flavour.h): SingleTasked runs them one after the
// other on the calling thread and gives the Result; BlockingThreadPool gives a Task
// whose first step is a pool job (the text analysis, for text) and whose later steps
// are continuations on the pool threads that finish the steps before them.
//
//   auto wav = tts<asyncs::BlockingThreadPool>(synth, "こんにちは", StyleId{0}, {});
//   task.poll(wake) ...   // an event loop; or compose it with then
//
// What holds in the worker-pool flavour: a pool thread never waits for a model run nor
// for another job. A step that needs a session waits for its lock without a thread and
// goes on, as a continuation, on the pool thread where the run completes; a run that is
// not cancellable occupies a pool thread only while it runs. (A thread does block on
// the text analyzer's lock while another analysis holds it: analyses never wait for
// anything themselves.) The tasks own what they use (their own references to the
// synthesizer's shared record and copies of the text, phrases or query) and look the
// style up in the registry afresh at each step. Abandoning a task stops its call before
// its next run; a cancellable decoder run in progress is stopped too, any other run
// goes on to its end and its result is dropped.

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
auto create_accent_phrases_from_kana(const Synthesizer& synth, std::string_view kana,
                                     StyleId style_id) {
  return create_accent_phrases_from_kana<Flavour>(synth.shared(), std::string(kana), style_id);
}

template <class Flavour>
auto create_audio_query_from_kana(const Synthesizer& synth, std::string_view kana,
                                  StyleId style_id) {
  return create_audio_query_from_kana<Flavour>(synth.shared(), std::string(kana), style_id);
}

template <class Flavour>
auto replace_mora_data(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                       StyleId style_id) {
  return replace_mora_data<Flavour>(synth.shared(), std::move(phrases), style_id);
}

template <class Flavour>
auto replace_phoneme_length(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                            StyleId style_id) {
  return replace_phoneme_length<Flavour>(synth.shared(), std::move(phrases), style_id);
}

template <class Flavour>
auto replace_mora_pitch(const Synthesizer& synth, std::vector<AccentPhrase> phrases,
                        StyleId style_id) {
  return replace_mora_pitch<Flavour>(synth.shared(), std::move(phrases), style_id);
}

template <class Flavour>
auto synthesis(const Synthesizer& synth, AudioQuery query, StyleId style_id,
               SynthesisOptions options) {
  return synthesis<Flavour>(synth.shared(), std::move(query), style_id, options);
}

template <class Flavour>
auto tts_from_kana(const Synthesizer& synth, std::string_view kana, StyleId style_id,
                   SynthesisOptions options) {
  return tts_from_kana<Flavour>(synth.shared(), std::string(kana), style_id, options);
}

}  // namespace quorlith

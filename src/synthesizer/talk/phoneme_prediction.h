#pragma once

// The talk models' predictions for a style: one length per phoneme and one pitch
// per vowel, and the accent phrases with those written in.
//
//   QL_TRY_ASSIGN(auto phrases, replace_mora_data(*synth.shared(), parsed, StyleId{0}));
//   auto later = replace_mora_data<asyncs::BlockingThreadPool>(synth.shared(), parsed, style);
//
// The style is served by the duration and intonation models of the first loaded
// model that holds it as a "talk" style (the talk domain), else of one that holds
// it as a "streaming_talk" style; each prediction looks it up on its own. Errors come
// in this order: InvalidQuery (the phrases), StyleNotFound (the lookup), RunModel (the
// run and its output). The given phrases are never changed. Thread-safe; runs take
// turns on each session. The runs are never cancellable.
//
// Each operation exists in an execution flavour (asyncs/flavour.h): SingleTasked gives
// the Result on the calling thread, BlockingThreadPool a Task whose steps are
// continuations of one another on the pool. The forms without a flavour are the
// SingleTasked ones.

#include <cstdint>
#include <span>
#include <vector>

#include "asyncs/flavour.h"
#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "numerics/positive_finite.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

using AccentPhrases = std::vector<AccentPhrase>;

// The inputs of one pitch prediction: m entries per list.
struct IntonationInputs {
  std::vector<std::int64_t> vowel_phoneme_list;
  std::vector<std::int64_t> consonant_phoneme_list;
  std::vector<std::int64_t> start_accent_list;
  std::vector<std::int64_t> end_accent_list;
  std::vector<std::int64_t> start_accent_phrase_list;
  std::vector<std::int64_t> end_accent_phrase_list;
};

// Lengths in seconds, one per phoneme id, each at least 0.01.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<PositiveFinite>>> predict_duration(
    std::shared_ptr<const SynthesizerShared> synth, std::vector<std::int64_t> phoneme_list,
    StyleId style_id);
// One finite pitch per vowel (negative values kept).
template <class Flavour>
asyncs::InFlavour<Flavour, Result<std::vector<float>>> predict_intonation(
    std::shared_ptr<const SynthesizerShared> synth, IntonationInputs inputs, StyleId style_id);
// The phrases with every consonant and vowel length predicted (a pause mora: its
// vowel length only).
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AccentPhrases>> replace_phoneme_length(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id);
// The phrases with every pitch predicted; pau, cl and devoiced vowels get 0.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AccentPhrases>> replace_mora_pitch(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id);
// Lengths, then pitch.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<AccentPhrases>> replace_mora_data(
    std::shared_ptr<const SynthesizerShared> synth, AccentPhrases phrases, StyleId style_id);

Result<std::vector<PositiveFinite>> predict_duration(const SynthesizerShared& synth,
                                                     std::span<const std::int64_t> phoneme_list,
                                                     StyleId style_id);
Result<std::vector<float>> predict_intonation(const SynthesizerShared& synth,
                                              const IntonationInputs& inputs, StyleId style_id);
Result<AccentPhrases> replace_phoneme_length(const SynthesizerShared& synth,
                                             const AccentPhrases& phrases, StyleId style_id);
Result<AccentPhrases> replace_mora_pitch(const SynthesizerShared& synth,
                                         const AccentPhrases& phrases, StyleId style_id);
Result<AccentPhrases> replace_mora_data(const SynthesizerShared& synth,
                                        const AccentPhrases& phrases, StyleId style_id);

// The pitch inputs of the phrases (flattened as the phoneme list): vowels and
// consonants per mora tail, and the four accent flags sampled at the tails.
IntonationInputs intonation_inputs_of(const AccentPhrases& phrases);

}  // namespace quorlith

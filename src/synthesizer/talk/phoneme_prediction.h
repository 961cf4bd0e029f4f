#pragma once

// The talk models' predictions for a style: one length per phoneme and one pitch
// per vowel, and the accent phrases with those written in.
//
//   QL_TRY_ASSIGN(auto phrases, replace_mora_data(*synth.shared(), parsed, StyleId{0}));
//
// The style is served by the duration and intonation models of the first loaded
// model that holds it as a "talk" style (the talk domain), else of one that holds
// it as a "streaming_talk" style. Errors come in this order: InvalidQuery (the
// phrases), StyleNotFound (the lookup), RunModel (the run and its output). The
// given phrases are never changed. Thread-safe; runs take turns on each session.

#include <cstdint>
#include <span>
#include <vector>

#include "base/ids.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "numerics/positive_finite.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

// Lengths in seconds, one per phoneme id, each at least 0.01.
Result<std::vector<PositiveFinite>> predict_duration(const SynthesizerShared& synth,
                                                     std::span<const std::int64_t> phoneme_list,
                                                     StyleId style_id);

// The inputs of one pitch prediction: m entries per list.
struct IntonationInputs {
  std::vector<std::int64_t> vowel_phoneme_list;
  std::vector<std::int64_t> consonant_phoneme_list;
  std::vector<std::int64_t> start_accent_list;
  std::vector<std::int64_t> end_accent_list;
  std::vector<std::int64_t> start_accent_phrase_list;
  std::vector<std::int64_t> end_accent_phrase_list;
};

// One finite pitch per vowel (negative values kept).
Result<std::vector<float>> predict_intonation(const SynthesizerShared& synth,
                                              const IntonationInputs& inputs, StyleId style_id);

// The phrases with every consonant and vowel length predicted (a pause mora: its
// vowel length only).
Result<std::vector<AccentPhrase>> replace_phoneme_length(const SynthesizerShared& synth,
                                                         const std::vector<AccentPhrase>& phrases,
                                                         StyleId style_id);
// The phrases with every pitch predicted; pau, cl and devoiced vowels get 0.
Result<std::vector<AccentPhrase>> replace_mora_pitch(const SynthesizerShared& synth,
                                                     const std::vector<AccentPhrase>& phrases,
                                                     StyleId style_id);
// Lengths, then pitch.
Result<std::vector<AccentPhrase>> replace_mora_data(const SynthesizerShared& synth,
                                                    const std::vector<AccentPhrase>& phrases,
                                                    StyleId style_id);

// The pitch inputs of the phrases (flattened as the phoneme list): vowels and
// consonants per mora tail, and the four accent flags sampled at the tails.
IntonationInputs intonation_inputs_of(const std::vector<AccentPhrase>& phrases);

}  // namespace quorlith

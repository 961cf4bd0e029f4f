#pragma once

// What the waveform decoders read of a talk query: per frame (93.75 per second,
// 256 samples at 24000 Hz) a fundamental-frequency value and a one-hot row over
// the 45 phoneme classes.
//
//   QL_TRY_ASSIGN(ValidatedAudioQuery query, validate_audio_query(raw));
//   DecoderFeature feature = query_to_decoder_feature(query, true);
//   feature.frame_count() == query_frame_length(raw, true);
//
// Pure computation: no model, no lock. Frame counts follow count_phoneme_frames
// (two roundings to even in 32-bit floats, saturating).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/infer/ndarray.h"
#include "engine/pcm.h"
#include "engine/talk/audio_query.h"
#include "engine/talk/validated_audio_query.h"

namespace quorlith {

inline constexpr std::size_t kPhonemeClassCount = 45;
// The rising mora added to an interrogative phrase.
inline constexpr float kUpspeakVowelLength = 0.15f;
inline constexpr float kUpspeakPitchStep = 0.3f;
inline constexpr float kUpspeakPitchCap = 6.5f;

struct DecoderFeature {
  std::vector<float> f0;       // n
  std::vector<float> phoneme;  // n × 45, row after row
  std::size_t frame_count() const { return f0.size(); }
};

// The features with the interrogative mora added when `enable_interrogative_upspeak`
// is set. A frame count whose buffers cannot be sized (a speed of +0.0 saturates
// every count) throws std::bad_alloc before anything is allocated.
DecoderFeature query_to_decoder_feature(const ValidatedAudioQuery& query,
                                        bool enable_interrogative_upspeak);

// The frame count of the query as given (saturating at the largest value); for a
// valid query it is the features' n.
std::uint64_t query_frame_length(const AudioQuery& query, bool enable_interrogative_upspeak);

// How a decoded wave of the query becomes PCM: its volume scale, rate and channels.
PcmOptions pcm_options_of(const ValidatedAudioQuery& query);

// A copy as a one-dimensional array.
ArrayF32 feature_rows_to_array(const std::vector<float>& values);
// The same elements as rows × columns; a mismatch is an internal error.
ArrayF32 reshape_to_2d(ArrayF32 array, std::size_t rows, std::size_t columns);

}  // namespace quorlith

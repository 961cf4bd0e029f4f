/*
 * Builds the immutable feature that streaming renders read, and gives it equality and a debug
 * form. The constructor is the one place where the size of the rows is checked, and frame_length()
 * relies on that check. Afterwards the feature is moved behind a pointer to const, so holders can
 * share it without copying the rows.
 */
#include "synthesizer/stream/audio_feature.h"

#include "base/debug_text.h"
#include "base/error.h"
#include "base/ids_debug.h"

namespace quorlith {

AudioFeature::AudioFeature(std::vector<float> internal_state, StyleId style_id,
                           PcmOptions pcm_options)
    : internal_state_(std::move(internal_state)), style_id_(style_id), pcm_options_(pcm_options) {
  // row_count() rounds down, so a partial row would go unnoticed: 2250 values would count as 28
  // rows with 10 values left over.
  if (internal_state_.size() % kColumns != 0) {
    internal_error("audio feature values are not whole rows");
  }
  // frame_length() subtracts 28 from an unsigned count and would wrap below it. Exactly 28 rows
  // pass and give a length of 0.
  if (row_count() < 2 * kMarginRows) {
    internal_error(("too short: " + std::to_string(row_count())).c_str());
  }
}

SharedAudioFeature into_shared_audio_feature(AudioFeature feature) {
  return std::make_shared<const AudioFeature>(std::move(feature));
}

bool operator==(const PcmOptions& a, const PcmOptions& b) {
  return a.volume_scale == b.volume_scale && a.output_sampling_rate == b.output_sampling_rate &&
         a.output_stereo == b.output_stereo;
}

bool operator==(const AudioFeature& a, const AudioFeature& b) {
  // vector's == compares the values as floats.
  return a.internal_state_ == b.internal_state_ && a.style_id_ == b.style_id_ &&
         a.pcm_options_ == b.pcm_options_;
}

// The options of a feature come from a validated query: a positive finite volume and
// a multiple of 24000.
std::string debug_text(const PcmOptions& options) {
  return DebugStruct("PcmOptions")
      .field("volume_scale", "PositiveFinite(" + debug_f32(options.volume_scale) + ")")
      .field("output_sampling_rate",
             "SamplingRate(" + std::to_string(options.output_sampling_rate) + ")")
      .field("output_stereo", debug_text(options.output_stereo))
      .finish();
}

// The rows are replaced by a placeholder, so features that differ only in their values print the
// same text.
std::string debug_text(const AudioFeature& feature) {
  return DebugStruct("AudioFeature")
      .field("internal_state", std::string(kDebugHidden))
      .field("style_id", debug_text(feature.style_id()))
      .field("pcm_options", debug_text(feature.pcm_options()))
      .finish();
}

}  // namespace quorlith

/*
 * Guards the value block of an audio feature as it is built, so that a finished object holds whole
 * rows and at least two margins' worth of them, and writes the debug texts of the feature and its
 * PCM options.
 */
#include "audio_feature.h"

#include "debug_text.h"
#include "ids_debug.h"
#include "numerics/numerics_debug.h"

namespace quorlith {

AudioFeature::AudioFeature(std::vector<float> internal_state, StyleId style_id,
                           PcmOptions pcm_options)
    : internal_state_(std::move(internal_state)), style_id_(style_id), pcm_options_(pcm_options) {
  // An empty vector passes here, since 0 leaves no remainder.
  if (internal_state_.size() % kColumns != 0) {
    internal_error("audio feature values are not whole rows");
  }
  // The bound is inclusive: exactly 2 * kMarginRows rows are accepted.
  if (row_count() < 2 * kMarginRows) {
    internal_error(("too short: " + std::to_string(row_count())).c_str());
  }
}

SharedAudioFeature into_shared_audio_feature(AudioFeature feature) {
  return std::make_shared<const AudioFeature>(std::move(feature));
}

std::string debug_text(const PcmOptions& options) {
  return DebugStruct("PcmOptions")
      .field("volume_scale", debug_text(options.volume_scale))
      .field("output_sampling_rate", debug_text(options.output_sampling_rate))
      .field("output_stereo", debug_text(options.output_stereo))
      .finish();
}

std::string debug_text(const AudioFeature& feature) {
  // The values print as `_`, which keeps the line short however long the audio is.
  return DebugStruct("AudioFeature")
      .field("internal_state", std::string(kDebugHidden))
      .field("style_id", debug_text(feature.style_id()))
      .field("pcm_options", debug_text(feature.pcm_options()))
      .finish();
}

}  // namespace quorlith

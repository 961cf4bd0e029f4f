#pragma once

// The precomputed decoder input of one query for a streaming style: rows of 80
// "spec" values with 14 rows of context at each end, the style they were made for
// and the options their PCM is made with. Immutable once made, and shared by
// reference between the Python object, streams and renders in flight.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/ids.h"
#include "engine/pcm.h"

namespace quorlith {

class AudioFeature {
 public:
  static constexpr std::size_t kColumns = 80;
  // Context rows at each end; frame i of the utterance is row i + 14.
  static constexpr std::size_t kMarginRows = 14;

  // `internal_state` holds rows × 80 values, row after row. Fewer than 28 rows is
  // an internal error ("too short: {rows}").
  AudioFeature(std::vector<float> internal_state, StyleId style_id, PcmOptions pcm_options);

  std::span<const float> internal_state() const { return internal_state_; }
  std::size_t row_count() const { return internal_state_.size() / kColumns; }
  // Rows minus the 28 margin rows.
  std::uint64_t frame_length() const { return row_count() - 2 * kMarginRows; }
  StyleId style_id() const { return style_id_; }
  const PcmOptions& pcm_options() const { return pcm_options_; }

  // Every value compares equal as a float (NaN never, +0.0 and -0.0 do), and so
  // do the style and the options.
  friend bool operator==(const AudioFeature& a, const AudioFeature& b);

 private:
  std::vector<float> internal_state_;
  StyleId style_id_;
  PcmOptions pcm_options_;
};

using SharedAudioFeature = std::shared_ptr<const AudioFeature>;

SharedAudioFeature into_shared_audio_feature(AudioFeature feature);

bool operator==(const PcmOptions& a, const PcmOptions& b);

// AudioFeature { internal_state: _, style_id: StyleId(7), pcm_options: PcmOptions {
// volume_scale: PositiveFinite(1.0), output_sampling_rate: SamplingRate(24000),
// output_stereo: false } }
std::string debug_text(const PcmOptions& options);
std::string debug_text(const AudioFeature& feature);

}  // namespace quorlith

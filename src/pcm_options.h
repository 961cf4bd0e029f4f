#pragma once

// How a waveform becomes 16-bit PCM.

#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"

namespace quorlith {

struct PcmOptions {
  PositiveFinite volume_scale = PositiveFinite::constant(1.0f);
  SamplingRate output_sampling_rate;
  bool output_stereo = false;

  friend bool operator==(const PcmOptions&, const PcmOptions&) = default;
};

}  // namespace quorlith

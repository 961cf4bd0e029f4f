#pragma once

// A waveform (32-bit float samples at 24000 Hz, nominally in [-1, 1]) as 16-bit
// little-endian PCM: scaled by the volume, clamped, then every sample repeated
// for higher output rates (rate / 24000 times) and once more for stereo.
//
//   std::vector<std::uint8_t> pcm = to_s16le_pcm(wave, {volume, 48000, true});

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorlith {

struct PcmOptions {
  float volume_scale = 1.0f;
  std::uint32_t output_sampling_rate = 24000;
  bool output_stereo = false;
};

// How many times each sample is written: rate / 24000, doubled for stereo.
std::uint64_t pcm_repeat_count(const PcmOptions& options);
// The PCM size of `sample_count` samples, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> pcm_byte_length(std::uint64_t sample_count, const PcmOptions& options);

// One sample as PCM: v = clamp(x × volume, -1, 1) × 32767, truncated toward zero;
// NaN gives 0.
std::int16_t pcm_sample(float sample, float volume_scale);

// The PCM of `wave`, allocated once at its final size. A size that does not fit
// memory throws std::bad_alloc before anything is allocated.
std::vector<std::uint8_t> to_s16le_pcm(std::span<const float> wave, const PcmOptions& options);
// Appends the same bytes to `out`.
void append_s16le_pcm(std::vector<std::uint8_t>* out, std::span<const float> wave,
                      const PcmOptions& options);

}  // namespace quorlith

/*
 * Turns float samples into bytes in two stages. The output size is computed first with overflow
 * checks, then the buffer grows once and each sample is converted and written as many times as the
 * repeat count says. Size and write loop use the same repeat count, which keeps the writes inside
 * the resized buffer.
 */
#include "engine/pcm.h"

#include <limits>
#include <new>
#include <string>

#include "base/size_overflow.h"
#include "numerics/saturating.h"

namespace quorlith {
namespace {

constexpr std::uint32_t kWaveRate = 24000;

}  // namespace

std::uint64_t pcm_repeat_count(const PcmOptions& options) {
  // Integer division: 48000 gives 2, and 4 with stereo. Left and right carry the same value, so
  // stereo is plain repetition.
  const std::uint64_t per_channel = options.output_sampling_rate / kWaveRate;
  return options.output_stereo ? per_channel * 2 : per_channel;
}

std::optional<std::uint64_t> pcm_byte_length(std::uint64_t sample_count,
                                             const PcmOptions& options) {
  std::uint64_t values = 0;
  std::uint64_t bytes = 0;
  // 24000 samples at 48000 Hz stereo give 96000 values and 192000 bytes.
  if (__builtin_mul_overflow(sample_count, pcm_repeat_count(options), &values) ||
      __builtin_mul_overflow(values, std::uint64_t{2}, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::int16_t pcm_sample(float sample, float volume_scale) {
  float v = sample * volume_scale;
  // NaN fails both comparisons and reaches the saturating conversion, which gives 0.
  if (v < -1.0f) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  // The scale is symmetric: -1 gives -32767, so -32768 never occurs; 0.5 gives 16383.5, cut to
  // 16383.
  return saturating_cast<std::int16_t>(v * 32767.0f);
}

void append_s16le_pcm(std::vector<std::uint8_t>* out, std::span<const float> wave,
                      const PcmOptions& options) {
  const auto length = pcm_byte_length(wave.size(), options);
  std::size_t total = 0;
  // The order matters: `length` is tested before it is read, and its range before the cast.
  // Throwing here leaves `out` as it was.
  if (!length || *length > std::numeric_limits<std::size_t>::max() ||
      __builtin_add_overflow(out->size(), static_cast<std::size_t>(*length), &total) ||
      total > out->max_size()) {
    throw SizeOverflow("the PCM of " + std::to_string(wave.size()) + " samples needs " +
                       (length ? std::to_string(*length) : "more than 2^64") + " bytes: at most " +
                       std::to_string(out->max_size() - out->size()));
  }
  const std::uint64_t repeat = pcm_repeat_count(options);
  // Taken before the resize, since it marks where the old bytes end.
  std::size_t at = out->size();
  out->resize(total);
  std::uint8_t* bytes = out->data();
  for (const float x : wave) {
    // The unsigned form keeps the bit pattern: -32767 becomes 0x8001, written as 01 80.
    const auto value = static_cast<std::uint16_t>(pcm_sample(x, options.volume_scale));
    const auto lo = static_cast<std::uint8_t>(value & 0xff);
    const auto hi = static_cast<std::uint8_t>(value >> 8);
    for (std::uint64_t r = 0; r < repeat; ++r) {
      bytes[at++] = lo;
      bytes[at++] = hi;
    }
  }
}

std::vector<std::uint8_t> to_s16le_pcm(std::span<const float> wave, const PcmOptions& options) {
  std::vector<std::uint8_t> out;
  append_s16le_pcm(&out, wave, options);
  return out;
}

}  // namespace quorlith

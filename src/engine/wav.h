#pragma once

// WAV files: a 44-byte RIFF/WAVE header (integer PCM, 16 bits per sample,
// little-endian fields) followed by the PCM bytes, with no other chunk.
//
//   QL_TRY_ASSIGN(auto wav, wav_from_wave(wave, options));        // header + PCM
//   QL_TRY_ASSIGN(auto header, write_wav_header(total_pcm_bytes, 24000, false));
//
// The header's sizes and rates are 32-bit: a data size whose chunk size
// (data size + 36) or a rate whose byte rate (rate × 2 × channels) exceeds
// 2^32 − 1 is refused as an InvalidQuery error naming the field; nothing is
// ever written wrapped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "engine/pcm.h"

namespace quorlith {

inline constexpr std::size_t kWavHeaderSize = 44;
using WavHeader = std::array<std::uint8_t, kWavHeaderSize>;

Result<void> check_wav_fields(std::uint64_t data_size, std::uint32_t sampling_rate, bool stereo);

// The header fields in order: "RIFF", data size + 36, "WAVEfmt ", 16, 1,
// channels, rate, byte rate, block align, 16, "data", data size.
Result<WavHeader> write_wav_header(std::uint64_t data_size, std::uint32_t sampling_rate,
                                   bool stereo);

// The header, then `pcm` unchanged, in one buffer of pcm.size() + 44 bytes.
Result<std::vector<std::uint8_t>> build_wav_bytes(std::span<const std::uint8_t> pcm,
                                                  std::uint32_t sampling_rate, bool stereo);

// The PCM size of the WAV of `sample_count` samples at 24000 Hz written with `options`,
// once the header is known to hold it and the rate: the InvalidQuery error of
// check_wav_fields otherwise (a size past 64 bits reads "2^64以上").
Result<std::uint64_t> wav_data_size(std::uint64_t sample_count, const PcmOptions& options);

// The WAV of a waveform: the fields are checked from the PCM size before the
// buffer (header and PCM together) is allocated once and filled.
Result<std::vector<std::uint8_t>> wav_from_wave(std::span<const float> wave,
                                                const PcmOptions& options);

}  // namespace quorlith

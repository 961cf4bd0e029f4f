/*
 * Builds WAV data in memory: a fixed header, then 16-bit PCM. Sizes and rates are computed in 64
 * bits and pass check_wav_fields before they are narrowed into the 32-bit header fields.
 * wav_from_wave takes float samples and settles the size before allocating, while build_wav_bytes
 * wraps PCM that is already encoded.
 */
#include "engine/wav.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/invalid_query.h"

namespace quorlith {
namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// The chunk size counts the rest of the header after its own field.
constexpr std::uint64_t kChunkSizeExtra = 36;

// Nests two errors: the inner one carries the offending number, the outer one names the header
// field. An empty value stands for a size that did not fit 64 bits.
Error field_overflow(const char* field, std::optional<std::uint64_t> value) {
  const std::string text = value ? std::to_string(*value) : std::string("2^64以上");
  auto inner =
      std::make_shared<const InvalidQueryError>("32ビット符号なし整数", text, std::nullopt);
  return invalid_query_error(InvalidQueryError(
      "WAVヘッダ", std::nullopt, invalid_query::InvalidFields{field, std::move(inner)}));
}

// A write cursor over the caller's header. It does no bounds check, so the writes together must
// not pass kWavHeaderSize.
class HeaderWriter {
 public:
  explicit HeaderWriter(WavHeader* out) : out_(out) {}
  void text(const char* chars) {
    // strlen leaves out the terminating NUL, so "RIFF" takes exactly 4 bytes.
    const std::size_t n = std::strlen(chars);
    std::memcpy(out_->data() + at_, chars, n);
    at_ += n;
  }
  void u16(std::uint16_t v) {
    (*out_)[at_++] = static_cast<std::uint8_t>(v);
    (*out_)[at_++] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t v) {
    // Lowest byte first: 24000 (0x5DC0) is written as C0 5D 00 00.
    for (int shift = 0; shift < 32; shift += 8)
      (*out_)[at_++] = static_cast<std::uint8_t>(v >> shift);
  }
  std::size_t written() const { return at_; }

 private:
  WavHeader* out_;
  std::size_t at_ = 0;
};

}  // namespace

Result<void> check_wav_fields(std::uint64_t data_size, std::uint32_t sampling_rate, bool stereo) {
  // Widened before multiplying, so the product cannot wrap: 24000 Hz gives 48000 in mono and 96000
  // in stereo.
  const std::uint64_t byte_rate = std::uint64_t{sampling_rate} * 2 * (stereo ? 2 : 1);
  if (byte_rate > kU32Max) return field_overflow("`byte rate`", byte_rate);
  // Subtracting from the limit avoids overflow in data_size + 36; the largest size accepted is
  // 4294967259.
  if (data_size > kU32Max - kChunkSizeExtra) return field_overflow("`data size`", data_size);
  return ok();
}

Result<WavHeader> write_wav_header(std::uint64_t data_size, std::uint32_t sampling_rate,
                                   bool stereo) {
  QL_TRY(check_wav_fields(data_size, sampling_rate, stereo));
  const std::uint16_t channels = stereo ? 2 : 1;
  WavHeader header{};
  HeaderWriter w(&header);
  w.text("RIFF");
  w.u32(static_cast<std::uint32_t>(data_size + kChunkSizeExtra));
  w.text("WAVEfmt ");
  w.u32(16);
  w.u16(1);
  w.u16(channels);
  w.u32(sampling_rate);
  // The 32-bit product cannot wrap, as the same value passed the check above.
  w.u32(sampling_rate * 2u * channels);
  w.u16(static_cast<std::uint16_t>(2 * channels));
  w.u16(16);
  w.text("data");
  w.u32(static_cast<std::uint32_t>(data_size));
  // Runs after the writes and catches a changed field list; the pieces above add up to 44.
  if (w.written() != kWavHeaderSize) internal_error("the WAV header must be exactly 44 bytes");
  return header;
}

Result<std::vector<std::uint8_t>> build_wav_bytes(std::span<const std::uint8_t> pcm,
                                                  std::uint32_t sampling_rate, bool stereo) {
  QL_TRY_ASSIGN(const WavHeader header, write_wav_header(pcm.size(), sampling_rate, stereo));
  std::vector<std::uint8_t> wav;
  wav.reserve(kWavHeaderSize + pcm.size());
  wav.insert(wav.end(), header.begin(), header.end());
  wav.insert(wav.end(), pcm.begin(), pcm.end());
  return wav;
}

Result<std::uint64_t> wav_data_size(std::uint64_t sample_count, const PcmOptions& options) {
  const std::optional<std::uint64_t> data_size = pcm_byte_length(sample_count, options);
  if (!data_size) return field_overflow("`data size`", std::nullopt);
  QL_TRY(check_wav_fields(*data_size, options.output_sampling_rate, options.output_stereo));
  return *data_size;
}

Result<std::vector<std::uint8_t>> wav_from_wave(std::span<const float> wave,
                                                const PcmOptions& options) {
  QL_TRY_ASSIGN(const std::uint64_t data_size, wav_data_size(wave.size(), options));
  QL_TRY_ASSIGN(const WavHeader header,
                write_wav_header(data_size, options.output_sampling_rate, options.output_stereo));
  // The size fits 32 bits now, so the sum below cannot wrap.
  std::vector<std::uint8_t> wav;
  wav.reserve(kWavHeaderSize + static_cast<std::size_t>(data_size));
  wav.insert(wav.end(), header.begin(), header.end());
  append_s16le_pcm(&wav, wave, options);
  return wav;
}

}  // namespace quorlith

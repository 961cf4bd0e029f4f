// PCM conversion and the WAV header: sample values, repetition for higher rates
// and stereo, exact header bytes, and fields that would not fit 32 bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/pcm.h"
#include "engine/wav.h"
#include "support/wav_fields.h"

namespace quorlith {
namespace {

using testing::u16_at;
using testing::u32_at;

// Rebuilds signed samples from little-endian byte pairs, low byte first. The bytes widen to int
// before they are joined, so 0x01, 0x80 gives 0x8001, which the cast turns into -32767. The bound
// i + 1 < size skips a lone last byte and makes an empty buffer yield no samples.
std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& pcm) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    out.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
  }
  return out;
}

TEST(Pcm, ExampleBytes) {
  // 0.5 × 32767 is 16383.5, truncated to 16383 = 0x3FFF and stored as FF 3F. -1.5 is clamped to
  // -1, giving -32767 = 0x8001, stored as 01 80.
  const std::vector<float> wave = {0.5f, -1.5f, 0.0f};
  EXPECT_EQ(to_s16le_pcm(wave, {}), (std::vector<std::uint8_t>{0xFF, 0x3F, 0x01, 0x80, 0, 0}));
}

TEST(Pcm, SampleValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Scaling truncates toward zero rather than rounding: 0.99999 × 32767 is about 32766.67 and
  // gives 32766, and -1e-4 gives -3 from about -3.28. NaN becomes silence, while the infinities
  // clamp to ±32767, so the range is symmetric and -32768 is not expected here.
  const struct {
    float x;
    float volume;
    std::int16_t expected;
  } cases[] = {
      {0.5f, 1.0f, 16383},     {-1.5f, 1.0f, -32767},     {0.0f, 1.0f, 0},  {0.5f, 2.0f, 32767},
      {-1.5f, 2.0f, -32767},  // volume before the clamp
      {0.99999f, 1.0f, 32766}, {-0.99999f, 1.0f, -32766}, {nan, 1.0f, 0},   {inf, 1.0f, 32767},
      {-inf, 1.0f, -32767},    {0.25f, 0.0f, 0},          {1e-5f, 1.0f, 0}, {-1e-4f, 1.0f, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pcm_sample(c.x, c.volume), c.expected) << c.x << " × " << c.volume;
  }
}

TEST(Pcm, RepeatsForRateAndStereo) {
  const std::vector<float> wave = {0.5f, -0.5f};
  // The repeat count is rate / 24000, doubled for stereo: 96000 in stereo gives 4 × 2 = 8 copies
  // of each input sample.
  const struct {
    std::uint32_t rate;
    bool stereo;
    std::size_t repeat;
  } cases[] = {{24000, false, 1}, {24000, true, 2},  {48000, false, 2},
               {48000, true, 4},  {72000, false, 3}, {96000, true, 8}};
  for (const auto& c : cases) {
    const auto pcm = to_s16le_pcm(wave, {1.0f, c.rate, c.stereo});
    // Two bytes per output sample, so two inputs repeated 8 times take 32 bytes. A wrong size ends
    // the test here, before the loop compares values by index.
    ASSERT_EQ(pcm.size(), wave.size() * c.repeat * 2) << c.rate << " " << c.stereo;
    const auto values = samples_of(pcm);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // All copies of the first sample precede those of the second, so the index alone tells which
      // value is due.
      EXPECT_EQ(values[i], i < c.repeat ? 16383 : -16383) << c.rate << " " << c.stereo << " " << i;
    }
  }
}

TEST(Pcm, ByteLengthIsChecked) {
  // The default options are 24000 Hz mono, so 4608 samples need just two bytes each.
  EXPECT_EQ(pcm_byte_length(4608, {}), 9216u);
  EXPECT_EQ(pcm_byte_length(10, {1.0f, 48000, true}), 80u);
  // Half the 64-bit maximum still fits after one doubling, for the sample width. The second
  // doubling, for 48000 Hz, overflows, and the result is then empty instead of a wrapped length.
  EXPECT_FALSE(
      pcm_byte_length(std::numeric_limits<std::uint64_t>::max() / 2, {1.0f, 48000, false}));
}

TEST(Wav, EmptyMonoHeaderBytes) {
  auto wav = wav_from_wave({}, {});
  ASSERT_TRUE(wav);
  // With no samples the RIFF size is 36, the header bytes that follow that field. C0 5D is 24000
  // and 80 BB is the byte rate 24000 × 2 = 48000, both low byte first.
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0xC0, 0x5D, 0,   0,   0x80, 0xBB,
      0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  EXPECT_EQ(*wav, expected);
}

TEST(Wav, StereoHeaderAndPcm) {
  const std::vector<float> wave = {0.5f, 0.0f, -0.5f};
  auto wav = wav_from_wave(wave, {1.0f, 48000, true});
  ASSERT_TRUE(wav);
  // Each sample is repeated 2 × 2 = 4 times at two bytes each, so three samples take 24 bytes
  // after the 44-byte header.
  ASSERT_EQ(wav->size(), 44u + 3 * 8);
  EXPECT_EQ(u32_at(*wav, 4), 3u * 8 + 36);
  EXPECT_EQ(u16_at(*wav, 22), 2);
  EXPECT_EQ(u32_at(*wav, 24), 48000u);
  EXPECT_EQ(u32_at(*wav, 28), 192000u);
  EXPECT_EQ(u16_at(*wav, 32), 4);
  EXPECT_EQ(u16_at(*wav, 34), 16);
  EXPECT_EQ(u32_at(*wav, 40), 3u * 8);
  const std::vector<std::uint8_t> pcm(wav->begin() + 44, wav->end());
  EXPECT_EQ(pcm, to_s16le_pcm(wave, {1.0f, 48000, true}));

  // Wrapping the finished PCM must give the same file as converting the wave directly, so the two
  // ways of building a WAV cannot drift apart.
  auto built = build_wav_bytes(pcm, 48000, true);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, *wav);
}

// The ASSERT lines leave just this helper on failure; the calling test carries on with its next
// check.
void expect_field_refused(const Result<void>& result, const std::string& field) {
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::InvalidQuery);
  EXPECT_EQ(result.error().message(), "不正なWAVヘッダです");
  const auto causes = cause_messages(result.error());
  ASSERT_FALSE(causes.empty());
  EXPECT_EQ(causes[0], field + "が不正です");
}

TEST(Wav, FieldsThatDoNotFitAreRefused) {
  constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
  // The RIFF size is the data size plus 36, so this is the largest data size that fits; one byte
  // more makes the sum exceed 32 bits.
  EXPECT_TRUE(check_wav_fields(kU32Max - 36, 24000, false));
  expect_field_refused(check_wav_fields(kU32Max - 35, 24000, false), "`data size`");
  expect_field_refused(check_wav_fields(std::uint64_t{1} << 32, 24000, false), "`data size`");
  // A valid sampling rate whose byte rate needs more than 32 bits.
  expect_field_refused(check_wav_fields(0, 2147496000, false), "`byte rate`");
  // Stereo has four bytes per frame: 1073736000 × 4 = 4294944000 fits in 32 bits, while the next
  // multiple of 24000, 1073760000, gives 4295040000 and does not.
  EXPECT_TRUE(check_wav_fields(0, 1073736000, true));
  expect_field_refused(check_wav_fields(0, 1073760000, true), "`byte rate`");

  // The second cause carries the value that did not fit, the byte rate 2147496000 × 2 =
  // 4294992000.
  auto header = write_wav_header(0, 2147496000, false);
  ASSERT_FALSE(header);
  const auto causes = cause_messages(header.error());
  ASSERT_EQ(causes.size(), 2u);
  EXPECT_EQ(causes[1], "不正な32ビット符号なし整数です: 4294992000");
}

TEST(Wav, OversizedPcmIsRefusedBeforeItIsBuilt) {
  // 24001 samples × 44739 × 2 channels × 2 bytes exceed 2^32 − 36: refused without
  // allocating gigabytes.
  const std::vector<float> wave(24001, 0.25f);
  // The byte rate of this sampling rate, 1073736000 × 4, still fits, so the data size is the field
  // that fails. One sample fewer would give 4294944000 bytes and pass.
  auto wav = wav_from_wave(wave, {1.0f, 24000u * 44739u, true});
  ASSERT_FALSE(wav);
  EXPECT_EQ(cause_messages(wav.error()).at(0), "`data size`が不正です");
  // A rate whose byte rate does not fit is refused for an empty wave as well.
  EXPECT_FALSE(wav_from_wave({}, {1.0f, 2147496000u, false}));
}

}  // namespace
}  // namespace quorlith

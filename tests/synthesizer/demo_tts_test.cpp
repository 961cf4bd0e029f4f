// Text and kana to speech with the real dictionary and the demo voice, in both
// flavours: the WAV has the query's frames, is not silent, and each voiced mora
// sounds at the pitch the intonation model predicted for it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "asyncs/flavour.h"
#include "engine/talk/validated_audio_query.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesizer_flavours.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::SingleTasked;

constexpr std::size_t kSamplesPerFrame = 256;

class DemoTts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    synth_ = new Synthesizer(testing::cpu_synthesizer({testing::demo_voice_path()}));
  }
  static void TearDownTestSuite() {
    delete synth_;
    synth_ = nullptr;
  }
  static const Synthesizer& synth() { return *synth_; }
  static Synthesizer* synth_;
};
Synthesizer* DemoTts::synth_ = nullptr;

struct Stretch {
  std::size_t first_frame;
  std::size_t frames;
  float log_f0;
};

// Runs of at least `min_frames` frames that share one positive f0.
std::vector<Stretch> voiced_stretches(const std::vector<float>& f0, std::size_t min_frames) {
  std::vector<Stretch> out;
  for (std::size_t i = 0; i < f0.size();) {
    std::size_t end = i + 1;
    while (end < f0.size() && f0[end] == f0[i]) ++end;
    if (f0[i] > 0.0f && end - i >= min_frames) out.push_back({i, end - i, f0[i]});
    i = end;
  }
  return out;
}

// The WAV of one text or kana, and the query it was made from.
void expect_speech(const std::vector<std::uint8_t>& wav, const AudioQuery& query,
                   const std::string& what) {
  SCOPED_TRACE(what);
  const std::uint64_t frames = query_frame_length(query, true);
  ASSERT_GT(frames, 0u);
  ASSERT_EQ(wav.size(), 44 + frames * kSamplesPerFrame * 2);
  const std::vector<float> samples = testing::wav_samples(wav);
  const std::span<const float> all(samples);
  EXPECT_GT(testing::rms(all), 0.02);

  auto validated = validate_audio_query(query);
  ASSERT_TRUE(validated);
  const DecoderFeature feature = query_to_decoder_feature(*validated, true);
  ASSERT_EQ(feature.frame_count(), frames);
  // The leading pause is silent up to the frame before the first sound.
  std::size_t first_voiced = 0;
  while (first_voiced < frames && feature.f0[first_voiced] <= 0.0f) ++first_voiced;
  ASSERT_GT(first_voiced, 2u);
  EXPECT_EQ(testing::rms(all.subspan(0, (first_voiced - 1) * kSamplesPerFrame)), 0.0);

  // Each long enough mora, without the frame at either end where the pitch glides.
  const std::vector<Stretch> stretches = voiced_stretches(feature.f0, 8);
  ASSERT_FALSE(stretches.empty());
  for (const Stretch& s : stretches) {
    const auto voiced =
        all.subspan((s.first_frame + 1) * kSamplesPerFrame, (s.frames - 2) * kSamplesPerFrame);
    const double expected = std::exp(double{s.log_f0});
    EXPECT_GT(testing::rms(voiced), 0.02) << "frame " << s.first_frame;
    EXPECT_NEAR(testing::autocorrelation_pitch_hz(voiced), expected, expected * 0.03)
        << "frame " << s.first_frame;
  }
}

TEST_F(DemoTts, TextToSpeechInBothFlavours) {
  const std::string text = "こんにちは";
  auto query = create_audio_query(synth(), text, StyleId{0});
  ASSERT_TRUE(query) << query.error().message();
  auto blocking = tts<SingleTasked>(synth(), text, StyleId{0}, {});
  auto pooled = tts<BlockingThreadPool>(synth(), text, StyleId{0}, {}).wait();
  ASSERT_TRUE(blocking) << blocking.error().message();
  ASSERT_TRUE(pooled) << pooled.error().message();
  expect_speech(*blocking, *query, "blocking");
  EXPECT_EQ(*pooled, *blocking);
}

TEST_F(DemoTts, KanaToSpeechInBothFlavours) {
  // The accent on ニ: low コ, high ン and ニ, then lower still after the nucleus.
  const std::string kana = "コンニ'チワ、セ'カイ";
  auto query = create_audio_query_from_kana(*synth().shared(), kana, StyleId{0});
  ASSERT_TRUE(query) << query.error().message();
  auto blocking = tts_from_kana<SingleTasked>(synth(), kana, StyleId{0}, {});
  auto pooled = tts_from_kana<BlockingThreadPool>(synth(), kana, StyleId{0}, {}).wait();
  ASSERT_TRUE(blocking) << blocking.error().message();
  ASSERT_TRUE(pooled) << pooled.error().message();
  expect_speech(*blocking, *query, "blocking");
  EXPECT_EQ(*pooled, *blocking);

  const auto& moras = query->accent_phrases.at(0).moras;
  ASSERT_EQ(moras.size(), 5u);
  EXPECT_LT(moras[0].pitch, moras[1].pitch);
  EXPECT_EQ(moras[1].pitch, moras[2].pitch);
  EXPECT_LT(moras[3].pitch, moras[0].pitch);
  EXPECT_EQ(moras[3].pitch, moras[4].pitch);
}

}  // namespace
}  // namespace quorlith

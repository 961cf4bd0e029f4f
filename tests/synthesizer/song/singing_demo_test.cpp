// Singing end to end on the demo voice: a short score becomes a query whose f0 follows
// the keys, and frame synthesis sings those pitches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "synthesizer/sing_fixture.h"
#include "synthesizer/song/frame_synthesis.h"
#include "synthesizer/song/singing_queries.h"
#include "synthesizer/synth_support.h"

namespace quorlith {
namespace {

using sing_testing::rest;
using sing_testing::sung;

constexpr StyleId kSingStyle{6000};

double key_hz(int key) {
  return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// The fundamental of a voiced stretch: the shortest lag between 60 and 600 Hz whose
// autocorrelation peak comes within 10% of the strongest (so that a multiple of the
// period does not win), refined by a parabola.
double pitch_hz(std::span<const float> x, double rate = 24000.0) {
  const auto r = [&](std::size_t lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) sum += double{x[i]} * x[i + lag];
    return sum / static_cast<double>(x.size() - lag);
  };
  const auto lag_min = static_cast<std::size_t>(rate / 600.0);
  const auto lag_max = static_cast<std::size_t>(rate / 60.0);
  std::vector<double> values(lag_max + 2);
  double best = 0.0;
  for (std::size_t lag = lag_min - 1; lag <= lag_max + 1; ++lag) {
    values[lag] = r(lag);
    if (lag >= lag_min && lag <= lag_max) best = std::max(best, values[lag]);
  }
  for (std::size_t lag = lag_min; lag <= lag_max; ++lag) {
    const double a = values[lag - 1], b = values[lag], c = values[lag + 1];
    if (b < 0.9 * best || b < a || b < c) continue;
    const double curve = a - 2 * b + c;
    return rate / (static_cast<double>(lag) + (curve != 0.0 ? 0.5 * (a - c) / curve : 0.0));
  }
  return 0.0;
}

class SingingDemo : public ::testing::Test {
 protected:
  void SetUp() override { shared_ = testing::demo_voice_shared(); }

  std::shared_ptr<SynthesizerShared> shared_;
};

// rest, ド レ ミ of 40 frames each, rest.
const Score kScore{
    {rest(12), sung("ド", 60, 40), sung("レ", 62, 40), sung("ミ", 64, 40), rest(12)}};
constexpr int kKeys[] = {60, 62, 64};
// The first frame of each sung note.
constexpr std::size_t kOnsets[] = {12, 52, 92};

TEST_F(SingingDemo, ScoreBecomesAQueryThatFollowsTheKeys) {
  auto query = create_sing_frame_audio_query(*shared_, kScore, kSingStyle);
  ASSERT_TRUE(query) << query.error().message();
  std::vector<std::string> phonemes;
  std::uint64_t total = 0;
  for (const FramePhoneme& p : query->phonemes) {
    phonemes.emplace_back(p.phoneme.text());
    total += p.frame_length.get();
  }
  EXPECT_EQ(phonemes, (std::vector<std::string>{"pau", "d", "o", "r", "e", "m", "i", "pau"}));
  EXPECT_EQ(total, 144u);
  for (std::size_t k : {1u, 3u, 5u}) {
    EXPECT_GE(query->phonemes[k].frame_length.get(), 2u);
    EXPECT_LE(query->phonemes[k].frame_length.get(), 8u);
  }
  ASSERT_EQ(query->f0.size(), 144u);
  ASSERT_EQ(query->volume.size(), 144u);
  for (std::size_t n = 0; n < 3; ++n) {
    const float centre = query->f0[kOnsets[n] + 20];
    EXPECT_NEAR(centre, key_hz(kKeys[n]), key_hz(kKeys[n]) * 0.001) << n;
    EXPECT_GT(query->volume[kOnsets[n] + 20], 0.5f) << n;
  }
  // A glide: between two notes' pitches around the boundary.
  const float boundary = query->f0[kOnsets[1] - 5];  // the consonant r of レ, keyed 62
  EXPECT_GT(boundary, key_hz(60) * 1.001);
  EXPECT_LT(boundary, key_hz(62) * 0.999);
  EXPECT_EQ(query->f0[2], 0.0f);
  EXPECT_EQ(query->f0[140], 0.0f);
  EXPECT_LT(query->volume[2], 0.01f);

  // Predicting again for the same query gives the same values.
  auto f0 = create_sing_frame_f0(*shared_, kScore, *query, kSingStyle);
  ASSERT_TRUE(f0) << f0.error().message();
  EXPECT_EQ(*f0, std::vector<float>(query->f0.begin(), query->f0.end()));
  auto volume = create_sing_frame_volume(*shared_, kScore, *query, kSingStyle);
  ASSERT_TRUE(volume) << volume.error().message();
  EXPECT_EQ(*volume, query->volume);
}

TEST_F(SingingDemo, FrameSynthesisSingsTheNotes) {
  auto query = create_sing_frame_audio_query(*shared_, kScore, kSingStyle);
  ASSERT_TRUE(query) << query.error().message();
  auto wav = frame_synthesis(*shared_, *query, kSingStyle);
  ASSERT_TRUE(wav) << wav.error().message();
  const std::vector<float> samples = testing::wav_samples(*wav);
  ASSERT_EQ(samples.size(), 144u * 256);
  const std::span<const float> all(samples);
  for (std::size_t n = 0; n < 3; ++n) {
    const auto middle = all.subspan((kOnsets[n] + 10) * 256, 20 * 256);
    EXPECT_GT(testing::rms(middle), 0.05) << n;
    EXPECT_NEAR(pitch_hz(middle), key_hz(kKeys[n]), key_hz(kKeys[n]) * 0.02) << n;
  }
  EXPECT_LT(testing::rms(all.subspan(0, 4 * 256)), 1e-4);
  EXPECT_LT(testing::rms(all.subspan(140 * 256)), 1e-4);

  // The asynchronous flavour gives the same bytes.
  auto pooled =
      frame_synthesis<asyncs::BlockingThreadPool>(shared_, *query, kSingStyle, false).wait();
  ASSERT_TRUE(pooled) << pooled.error().message();
  EXPECT_EQ(*pooled, *wav);
}

}  // namespace
}  // namespace quorlith

// The demo voice's models, run directly: lengths that rank pauses over vowels over
// consonants, pitch that follows the accent, and a decoder that sounds at exp(f0).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/infer/operation_io.h"
#include "core/infer/session_run.h"
#include "core/status/status.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/synth_support.h"

namespace quorlith {
namespace {

class DemoVoice : public ::testing::Test {
 protected:
  void SetUp() override { shared_ = testing::demo_voice_shared(); }

  std::vector<float> run(TalkOperation operation, CauseOr<NamedInputs> inputs) {
    auto serving = shared_->status.session_for<TalkDomain>(StyleId{0}, operation);
    EXPECT_TRUE(serving);
    EXPECT_TRUE(inputs);
    auto outputs = run_blocking({serving->cell, std::move(*inputs)});
    EXPECT_TRUE(outputs) << (outputs ? "" : outputs.error()->message());
    CauseOr<ArrayF32> array = operation == TalkOperation::PredictDuration
                                  ? convert_predict_duration_output(std::move(*outputs))
                              : operation == TalkOperation::PredictIntonation
                                  ? convert_predict_intonation_output(std::move(*outputs))
                                  : convert_decode_output(std::move(*outputs));
    EXPECT_TRUE(array);
    return std::move(*array).into_vec();
  }

  std::shared_ptr<SynthesizerShared> shared_;
};

TEST_F(DemoVoice, DurationsRankPausesVowelsConsonants) {
  // pau k a i pau sh I N pau
  const auto lengths =
      run(TalkOperation::PredictDuration,
          make_predict_duration_inputs(
              {ArrayI64::vector({0, 23, 7, 21, 0, 36, 3, 4, 0}), make_speaker_id(0)}));
  ASSERT_EQ(lengths.size(), 9u);
  EXPECT_GT(lengths[0], lengths[2]);  // pau > a
  EXPECT_GT(lengths[2], lengths[1]);  // a > k
  EXPECT_GT(lengths[3], lengths[5]);  // i > sh
  EXPECT_GT(lengths[2], lengths[6]);  // a > devoiced I
  for (float l : lengths) EXPECT_TRUE(l > 0.02f && l < 0.5f) << l;
}

TEST_F(DemoVoice, PitchRisesOnHighMorasAndFallsAfterTheNucleus) {
  // コンニチワ with the accent on its last mora (flat): low, then high to the end;
  // then a phrase ア'メ with the accent on its first mora: high, then low.
  const std::vector<std::int64_t> vowels = {0, 30, 4, 21, 21, 7, 7, 14, 0};
  const std::vector<std::int64_t> consonants = {-1, 23, -1, 28, 10, 42, -1, 26, -1};
  const std::vector<std::int64_t> start_accent = {0, 0, 1, 0, 0, 0, 1, 0, 0};
  const std::vector<std::int64_t> end_accent = {0, 0, 0, 0, 0, 1, 1, 0, 0};
  const std::vector<std::int64_t> start_phrase = {0, 1, 0, 0, 0, 0, 1, 0, 0};
  const std::vector<std::int64_t> end_phrase = {0, 0, 0, 0, 0, 1, 0, 1, 0};
  const auto f0 =
      run(TalkOperation::PredictIntonation,
          make_predict_intonation_inputs(
              {make_length_scalar(9), ArrayI64::vector(vowels), ArrayI64::vector(consonants),
               ArrayI64::vector(start_accent), ArrayI64::vector(end_accent),
               ArrayI64::vector(start_phrase), ArrayI64::vector(end_phrase), make_speaker_id(0)}));
  ASSERT_EQ(f0.size(), 9u);
  EXPECT_EQ(f0[0], 0.0f);
  EXPECT_EQ(f0[8], 0.0f);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_TRUE(f0[i] >= 5.3f && f0[i] <= 5.8f) << i;
  EXPECT_LT(f0[1], f0[2]);  // rises after the first mora
  EXPECT_EQ(f0[2], f0[5]);  // stays high up to the nucleus
  EXPECT_GT(f0[6], f0[7]);  // falls after a first-mora nucleus
  EXPECT_LT(f0[7], f0[1]);  // below the low start of a phrase
}

TEST_F(DemoVoice, DecoderSoundsAtThePitchAndIsSilentWithoutIt) {
  constexpr std::size_t kFrames = 40;
  std::vector<float> f0(kFrames, 0.0f);
  std::vector<float> phoneme(kFrames * 45, 0.0f);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const bool voiced = i >= 10 && i < 30;
    f0[i] = voiced ? 5.5f : 0.0f;
    phoneme[i * 45 + (voiced ? 7 : 0)] = 1.0f;
  }
  const auto wave = run(TalkOperation::Decode,
                        make_decode_inputs({ArrayF32({kFrames, 1}, f0),
                                            ArrayF32({kFrames, 45}, phoneme), make_speaker_id(0)}));
  ASSERT_EQ(wave.size(), kFrames * 256);
  const std::span<const float> all(wave);
  EXPECT_EQ(testing::rms(all.subspan(0, 9 * 256)), 0.0);
  EXPECT_EQ(testing::rms(all.subspan(31 * 256)), 0.0);
  const auto voiced = all.subspan(12 * 256, 16 * 256);
  EXPECT_GT(testing::rms(voiced), 0.05);
  for (float x : wave) ASSERT_LE(std::fabs(x), 1.0f);
  EXPECT_NEAR(testing::autocorrelation_pitch_hz(voiced), std::exp(5.5), std::exp(5.5) * 0.02);
}

}  // namespace
}  // namespace quorlith

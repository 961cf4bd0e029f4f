// Frame synthesis on the arithmetic frame decoders: the decoder inputs, the empty
// query, the length warnings and the note of a failed decode, PCM options, and the
// worker-pool flavour.

#include "synthesizer/song/frame_synthesis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/wav_fields.h"
#include "synthesizer/sing_fixture.h"

namespace quorlith {
namespace {

using namespace sing_testing;
using Bytes = std::vector<std::uint8_t>;
using Floats = std::vector<float>;
using testing::eventually;
using testing::u16_at;
using testing::u32_at;

// The 16-bit samples after the header.
std::vector<std::int16_t> samples(const Bytes& wav) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    out.push_back(static_cast<std::int16_t>(u16_at(wav, i)));
  }
  return out;
}

// Each value repeated `times` times.
std::vector<std::int16_t> repeated(std::initializer_list<std::int16_t> values, std::size_t times) {
  std::vector<std::int16_t> out;
  for (std::int16_t v : values) out.insert(out.end(), times, v);
  return out;
}

FrameAudioQuery query_of(std::vector<FramePhoneme> phonemes, const Floats& f0,
                         const Floats& volume) {
  FrameAudioQuery query;
  query.phonemes = std::move(phonemes);
  query.f0 = positive(f0);
  query.volume = volume;
  return query;
}

// pau 2, a 3: frame phonemes (0, 0, 7, 7, 7); the decoder adds f0 and volume.
FrameAudioQuery pau_a_query() {
  return query_of({frame_phoneme("pau", 2), frame_phoneme("a", 3)},
                  {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.5f, -7.5f, -7.75f, -7.0f});
}

TEST(FrameSynthesis, EmptyQueriesGiveTheHeaderAlone) {
  const FrameAudioQuery none = query_of({}, {}, {});
  const FrameAudioQuery zero_frames =
      query_of({frame_phoneme("pau", 0), frame_phoneme("a", 0)}, {}, {});
  // The failing decoder shows that the model is not run.
  for (const FrameAudioQuery* query : {&none, &zero_frames}) {
    for (std::uint32_t style : {styles::kArithDecode, styles::kFailing}) {
      auto wav = frame_synthesis(shared(), *query, StyleId{style});
      ASSERT_TRUE(wav) << wav.error().message();
      ASSERT_EQ(wav->size(), 44u);
      EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
      EXPECT_EQ(u32_at(*wav, 4), 36u);
      EXPECT_EQ(u32_at(*wav, 40), 0u);
    }
    // A teacher style is not a decoder style.
    for (std::uint32_t style : {styles::kUnknown, styles::kConsonant5}) {
      auto wav = frame_synthesis(shared(), *query, StyleId{style});
      ASSERT_FALSE(wav);
      EXPECT_EQ(wav.error().kind(), ErrorKind::StyleNotFound);
      EXPECT_EQ(wav.error().message(),
                "`" + std::to_string(style) +
                    "` ([frame_decode, sing])に対するスタイルが見つかりませんでした。"
                    "音声モデルが読み込まれていないか、読み込みが解除されています");
    }
  }
}

TEST(FrameSynthesis, DecodesPhonemeIdsF0AndVolumePerFrame) {
  WarningCapture warnings;
  auto wav = frame_synthesis(shared(), pau_a_query(), StyleId{styles::kArithDecode});
  ASSERT_TRUE(wav) << wav.error().message();
  // 0.5, 0.75, -0.25, -0.5, 0.25 times 32767, truncated.
  EXPECT_EQ(samples(*wav), repeated({16383, 24575, -8191, -16383, 8191}, 256));
  EXPECT_EQ(u32_at(*wav, 24), 24000u);
  EXPECT_EQ(u16_at(*wav, 22), 1u);
  EXPECT_TRUE(warnings.messages().empty());

  // A silence phoneme is decoded as pau.
  FrameAudioQuery silence = pau_a_query();
  silence.phonemes[0] = frame_phoneme("silB", 2);
  auto same = frame_synthesis(shared(), silence, StyleId{styles::kArithDecode});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *wav);
}

TEST(FrameSynthesis, LengthMismatchesAreWarnedAndExplainAFailure) {
  FrameAudioQuery query = pau_a_query();
  query.f0.pop_back();
  query.volume.push_back(0.0f);
  query.output_sampling_rate = *SamplingRate::make(48000);
  WarningCapture warnings;
  auto failed = frame_synthesis(shared(), query, StyleId{styles::kArithDecode});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::RunModel);
  EXPECT_EQ(failed.error().message(),
            "正常に推論することができませんでした。NOTE: "
            "おそらく`f0`または`volume`の長さが、`frame_length`の合計値と異なるためです");
  EXPECT_EQ(warnings.messages(),
            (std::vector<std::string>{
                "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`",
                "length of `f0` should equal the total frame length: expected 5, got 4. the "
                "inference will fail",
                "length of `volume` should equal the total frame length: expected 5, got 6. the "
                "inference will fail"}));

  // A decoder that takes the lengths as they are: its wave is used.
  // Per frame: phoneme id + sum(f0) + sum(volume) = id + 1 - 7.25.
  query.output_sampling_rate = SamplingRate();
  query.volume = {-7.0f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
  auto wav = frame_synthesis(shared(), query, StyleId{styles::kSumsDecode});
  ASSERT_TRUE(wav) << wav.error().message();
  EXPECT_EQ(samples(*wav), repeated({-32767, -32767, 24575, 24575, 24575}, 256));

  // Consistent lengths: a failed decode has no note.
  auto plain = frame_synthesis(shared(), pau_a_query(), StyleId{styles::kFailing});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), ErrorKind::RunModel);
  EXPECT_EQ(plain.error().message(), "正常に推論することができませんでした");
}

TEST(FrameSynthesis, PcmOptionsOfTheQuery) {
  // 48 kHz stereo: every sample four times.
  FrameAudioQuery stereo = query_of({frame_phoneme("pau", 1)}, {0.25f}, {0.25f});
  stereo.output_sampling_rate = *SamplingRate::make(48000);
  stereo.output_stereo = true;
  auto wav = frame_synthesis(shared(), stereo, StyleId{styles::kArithDecode});
  ASSERT_TRUE(wav) << wav.error().message();
  EXPECT_EQ(u16_at(*wav, 22), 2u);
  EXPECT_EQ(u32_at(*wav, 24), 48000u);
  EXPECT_EQ(u32_at(*wav, 28), 192000u);
  EXPECT_EQ(u16_at(*wav, 32), 4u);
  EXPECT_EQ(u32_at(*wav, 40), 256u * 4 * 2);
  EXPECT_EQ(samples(*wav), repeated({16383}, 256 * 4));

  // The volume scale doubles the wave before the clamp and never reaches the model: a
  // doubled volume input would give 0.75, 1.0 and -0.75 for the first two frames.
  FrameAudioQuery loud =
      query_of({frame_phoneme("pau", 3)}, {0.125f, 0.25f, 0.25f}, {0.125f, 0.5f, -0.875f});
  loud.volume_scale = PositiveFinite::constant(2.0f);
  auto scaled = frame_synthesis(shared(), loud, StyleId{styles::kArithDecode});
  ASSERT_TRUE(scaled) << scaled.error().message();
  EXPECT_EQ(samples(*scaled), repeated({16383, 32767, -32767}, 256));
}

TEST(FrameSynthesis, HugeFrameTotalsAreRefusedBeforeAllocating) {
  for (std::size_t count : {129u, 2049u}) {
    FrameAudioQuery query;
    for (std::size_t i = 0; i < count; ++i) {
      query.phonemes.push_back(frame_phoneme("a", U53::kMax));
    }
    EXPECT_THROW((void)frame_synthesis(shared(), query, StyleId{styles::kArithDecode}),
                 std::bad_alloc);
  }
}

TEST(FrameSynthesis, WorkerPoolFlavourGivesTheSameResults) {
  auto blocking = frame_synthesis(shared(), pau_a_query(), StyleId{styles::kArithDecode});
  ASSERT_TRUE(blocking);
  for (bool cancellable : {false, true}) {
    auto pooled = frame_synthesis<asyncs::BlockingThreadPool>(
                      shared_record(), pau_a_query(), StyleId{styles::kArithDecode}, cancellable)
                      .wait();
    ASSERT_TRUE(pooled) << ::testing::PrintToString(messages(pooled.error()));
    EXPECT_EQ(*pooled, *blocking);

    auto empty = frame_synthesis<asyncs::BlockingThreadPool>(shared_record(), query_of({}, {}, {}),
                                                             StyleId{styles::kFailing}, cancellable)
                     .wait();
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(empty->size(), 44u);

    auto unknown = frame_synthesis<asyncs::BlockingThreadPool>(
                       shared_record(), pau_a_query(), StyleId{styles::kUnknown}, cancellable)
                       .wait();
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind(), ErrorKind::StyleNotFound);

    FrameAudioQuery short_f0 = pau_a_query();
    short_f0.f0.pop_back();
    auto noted = frame_synthesis<asyncs::BlockingThreadPool>(
                     shared_record(), short_f0, StyleId{styles::kArithDecode}, cancellable)
                     .wait();
    ASSERT_FALSE(noted);
    EXPECT_EQ(noted.error().kind(), ErrorKind::RunModel);
    EXPECT_NE(noted.error().message().find("NOTE: "), std::string::npos);

    // Abandoned at once: nothing is left behind and the decoder stays usable.
    {
      auto dropped = frame_synthesis<asyncs::BlockingThreadPool>(
          shared_record(), pau_a_query(), StyleId{styles::kArithDecode}, cancellable);
    }
  }
  auto again = frame_synthesis(shared(), pau_a_query(), StyleId{styles::kArithDecode});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *blocking);
}

TEST(FrameSynthesis, AbandonedDecodeStopsOnlyWhenCancellable) {
  const SharedSessionCell cell = shared().status.session_cell_of<FrameDecodeDomain>(
      slow_model_id(), FrameDecodeOperation::SfDecode);
  constexpr std::size_t kFrames = 1000;
  const FrameAudioQuery query = query_of({frame_phoneme("pau", 300), frame_phoneme("a", 700)},
                                         Floats(kFrames, 0.0f), Floats(kFrames, 0.0f));
  for (bool cancellable : {true, false}) {
    std::optional task = frame_synthesis<asyncs::BlockingThreadPool>(
        shared_record(), query, StyleId{styles::kSlow}, cancellable);
    EXPECT_FALSE(task->poll([] {}));
    ASSERT_TRUE(eventually([&] { return cell->mutex().is_locked(); })) << cancellable;
    // The decoder has started; let the task finish wiring it up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    task.reset();
    // A cancellable run is stopped and lets go of the session at once; the other one
    // goes on to its end.
    EXPECT_EQ(cell->mutex().is_locked(), !cancellable);
    ASSERT_TRUE(eventually([&] { return !cell->mutex().is_locked(); }));
  }
  auto after = frame_synthesis(shared(), query_of({frame_phoneme("a", 1)}, {0.0f}, {0.0f}),
                               StyleId{styles::kSlow});
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(samples(*after), repeated({32767}, 256));  // "a" is 7, clamped
}

}  // namespace
}  // namespace quorlith

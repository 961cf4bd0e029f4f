// The demo voice's streaming domain: a feature that renders to the pitch of the
// query and to silence where it is unvoiced, and renders that do not depend on how
// the feature is split.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/wav.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/stream/synthesis_stream.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesis.h"
#include "synthesizer/talk/decoder_feature.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

// Every feature and query in this file is rendered with this one style id.
constexpr StyleId kStreamingStyle{1};

// The query's feature rendered whole, as PCM with the query's options.
Result<std::vector<std::uint8_t>> render_query_through_feature(const SynthesizerShared& synthesizer,
                                                               const AudioQuery& query,
                                                               StyleId style_id,
                                                               bool enable_interrogative_upspeak) {
  QL_TRY_ASSIGN(const AudioFeature feature,
                precompute_render(synthesizer, query, style_id, enable_interrogative_upspeak));
  // render takes its PCM options from the feature, so the query's volume, rate and channels must
  // already be in it at this point.
  return render(synthesizer, feature, whole_range(feature));
}

class DemoStreaming : public ::testing::Test {
 protected:
  void SetUp() override { shared_ = testing::demo_voice_shared(); }

  // Frames [10, 50) voiced ("a" at log-f0 5.5, then "o" at 5.3 from frame 30), the
  // rest silent; then `extra` voiced frames of "e" gliding up in pitch.
  SharedAudioFeature feature(std::size_t extra = 0) {
    // The base is 10 silent frames, 20 of "a", 20 of "o" and 10 silent again, so the extra frames
    // begin at index 60.
    const std::size_t frames = 60 + extra;
    // A frame left at 0 is unvoiced. Only the two voiced branches below overwrite it.
    std::vector<float> f0(frames, 0.0f);
    // One flat row-major array with 45 columns per frame.
    std::vector<float> phoneme(frames * 45, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
      // Silent frames keep column 0, so each row still has exactly one column set.
      std::size_t column = 0;
      if (i >= 10 && i < 50) {
        // Log-f0 is the natural logarithm of hertz: 5.5 is about 244.7 Hz and 5.3 about 200.3 Hz.
        f0[i] = i < 30 ? 5.5f : 5.3f;
        column = i < 30 ? 7 : 30;
      } else if (i >= 60) {
        // With 200 extra frames the glide runs from 5.2 at frame 60 to 5.399 at frame 259.
        // Neighbouring frames therefore differ, and a segment rendered from the wrong place would
        // not match the whole.
        f0[i] = 5.2f + 0.001f * static_cast<float>(i - 60);
        column = 14;
      }
      // Frame 12 of "a" sets index 12 * 45 + 7 = 547.
      phoneme[i * 45 + column] = 1.0f;
    }
    auto rows = generate_full_intermediate(*shared_, ArrayF32::vector(std::move(f0)),
                                           ArrayF32::vector(std::move(phoneme)), kStreamingStyle);
    EXPECT_TRUE(rows) << rows.error().message();
    // The empty options give 24000 Hz mono at unchanged volume, which is what the 512 bytes per
    // frame in the tests rest on.
    return into_shared_audio_feature(AudioFeature(std::move(*rows), kStreamingStyle, {}));
  }

  std::shared_ptr<SynthesizerShared> shared_;
};

std::vector<float> samples_of(const std::vector<std::uint8_t>& pcm) {
  std::vector<float> out;
  // Comparing i + 1 with the size keeps the loop from running on empty input, where size() - 1
  // would wrap, and ignores an odd last byte.
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    // The low byte comes first. The cast to int16_t restores the sign: bytes 00 80 make 0x8000,
    // which becomes -32768, while FF 7F becomes 32767 and so exactly 1.0.
    out.push_back(static_cast<float>(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8)) /
                  32767.0f);
  }
  return out;
}

TEST_F(DemoStreaming, SoundsAtThePitchAndIsSilentWithoutIt) {
  const SharedAudioFeature audio = feature();
  // The length counts only the frames asked for, not the context rows stored around them.
  ASSERT_EQ(audio->frame_length(), 60u);
  const auto pcm = render(*shared_, *audio, whole_range(*audio));
  ASSERT_TRUE(pcm) << pcm.error().message();
  const std::vector<float> wave = samples_of(*pcm);
  ASSERT_EQ(wave.size(), 60u * 256);
  const std::span<const float> all(wave);
  // Silence is compared with exactly 0.0, so any ringing from the voiced frames past frame 10 or
  // frame 50 fails the test.
  EXPECT_EQ(testing::rms(all.subspan(0, 10 * 256)), 0.0);
  EXPECT_EQ(testing::rms(all.subspan(50 * 256)), 0.0);
  // The windows are frames 12 to 27 inside "a" (10 to 29) and 32 to 47 inside "o" (30 to 49). They
  // stay two frames clear of each change, so a window holds a single pitch. The tolerance of 2% is
  // about 4.9 Hz for the first and 4 Hz for the second.
  for (const auto& [first, log_f0] : {std::pair{12, 5.5}, std::pair{32, 5.3}}) {
    const auto voiced = all.subspan(static_cast<std::size_t>(first) * 256, 16 * 256);
    EXPECT_GT(testing::rms(voiced), 0.05);
    EXPECT_NEAR(testing::autocorrelation_pitch_hz(voiced), std::exp(log_f0),
                std::exp(log_f0) * 0.02);
  }
  // An empty range still runs the renderer, on the context rows alone.
  for (const std::uint64_t at : {0u, 30u, 60u}) {
    // 60 is the feature's length, and a range may start there as long as it is empty.
    const auto empty = render(*shared_, *audio, {at, at});
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->empty());
  }
}

TEST_F(DemoStreaming, SegmentsJoinToTheWholeByteForByte) {
  const SharedAudioFeature audio = feature(200);
  const std::uint64_t frames = audio->frame_length();
  const auto whole = render(*shared_, *audio, whole_range(*audio));
  ASSERT_TRUE(whole);
  const std::size_t bytes_per_frame = 512;
  // The feature has 260 frames, so 259 leaves a single frame and 260 leaves none, which makes a
  // stream of the header alone.
  for (std::uint64_t start : {0u, 17u, 259u, 260u}) {
    // 1000 is longer than the feature and gives one clipped segment. The others cut it at many
    // places, and 7 and 28 mostly leave a shorter last piece.
    for (std::uint64_t segment : {1u, 7u, 28u, 1000u}) {
      auto parts = stream_parts(audio, {start, segment});
      ASSERT_TRUE(parts);
      SynthesisStream<asyncs::SingleTasked> stream(
          make_synthesis_stream_inner<asyncs::SingleTasked>(shared_, std::move(*parts)));
      // The 44-byte header has to be taken off first, or it would be joined to the samples.
      ASSERT_EQ(stream.next()->value().size(), 44u);
      std::vector<std::uint8_t> joined;
      for (;;) {
        auto item = stream.next();
        ASSERT_TRUE(item) << item.error().message();
        // A successful result without a value is the end of the stream, as distinct from an error.
        if (!item->has_value()) break;
        joined.insert(joined.end(), (*item)->begin(), (*item)->end());
      }
      // std::equal below reads as many bytes of the whole as joined holds, so the size must be
      // asserted before it runs.
      ASSERT_EQ(joined.size(), (frames - start) * bytes_per_frame);
      EXPECT_TRUE(std::equal(joined.begin(), joined.end(),
                             whole->begin() + static_cast<std::ptrdiff_t>(start * bytes_per_frame)))
          << start << " " << segment;
    }
  }
}

// コンニチワ、アメ？ with lengths and pitches as a prediction would give them.
AudioQuery greeting() {
  using testing::mora;
  return testing::query_of({
      testing::phrase({mora("o", 0.1f, 5.4f, "k", 0.05f), mora("N", 0.085f, 5.75f),
                       mora("i", 0.11f, 5.75f, "n", 0.05f), mora("i", 0.11f, 5.75f, "ch", 0.06f),
                       mora("a", 0.11f, 5.75f, "w", 0.05f)},
                      5, mora("pau", 0.3f)),
      testing::phrase({mora("a", 0.11f, 5.75f), mora("e", 0.11f, 5.4f, "m", 0.05f)}, 1,
                      std::nullopt, true),
  });
}

TEST_F(DemoStreaming, StreamsOfAQueryJoinToItsWholeRender) {
  const AudioQuery query = greeting();
  const auto whole = render_query_through_feature(*shared_, query, kStreamingStyle, true);
  ASSERT_TRUE(whole) << whole.error().message();
  // The upspeak flag must match the one used for the render, because it can change the number of
  // frames.
  const std::uint64_t frames = query_frame_length(query, true);
  ASSERT_EQ(whole->size(), frames * 512);
  // At 93.75 frames per second, 0.25 s is 23.4375 and starts at frame 23. The last offset is the
  // very end of the audio.
  for (double start_offset : {0.0, 0.25, static_cast<double>(frames) / 93.75}) {
    // These round to segments of 1, 9, 28 and 469 frames. The last is longer than the greeting, so
    // one segment holds everything.
    for (double segment_length : {0.0054, 0.1, 0.3, 5.0}) {
      auto stream = create_synthesis_stream<asyncs::SingleTasked>(
          shared_, query, kStreamingStyle, *to_stream_frames(start_offset, segment_length, frames),
          true);
      ASSERT_TRUE(stream) << stream.error().message();
      std::vector<std::uint8_t> joined;
      ASSERT_EQ(stream->next()->value().size(), 44u);
      for (;;) {
        auto item = stream->next();
        ASSERT_TRUE(item);
        if (!item->has_value()) break;
        joined.insert(joined.end(), (*item)->begin(), (*item)->end());
      }
      // nearbyint rounds ties to even in the default rounding mode, as to_stream_frames does. For
      // 0.25 s the comparison starts at byte 23 * 512 = 11776.
      const auto start = static_cast<std::size_t>(std::nearbyint(start_offset * 93.75)) * 512;
      // With both end iterators given, std::equal also fails when the lengths differ, so a missing
      // or surplus segment shows here.
      EXPECT_TRUE(std::equal(joined.begin(), joined.end(), whole->begin() + start, whole->end()))
          << start_offset << " " << segment_length;
    }
  }
}

TEST_F(DemoStreaming, SynthesisOfAStreamingStyleIsTheHeaderAndTheWholeRender) {
  AudioQuery query = greeting();
  for (const bool upspeak : {true, false}) {
    for (const bool stereo : {false, true}) {
      // The query is shared by the passes, so both fields are set anew in each.
      query.output_stereo = stereo;
      query.volume_scale = testing::pf(stereo ? 0.7f : 1.0f);
      const auto pcm = render_query_through_feature(*shared_, query, kStreamingStyle, upspeak);
      ASSERT_TRUE(pcm) << pcm.error().message();
      auto expected = build_wav_bytes(*pcm, 24000, stereo);
      ASSERT_TRUE(expected);
      const auto wav = synthesis(*shared_, query, kStreamingStyle, {upspeak, false});
      ASSERT_TRUE(wav) << wav.error().message();
      EXPECT_EQ(*wav, *expected) << upspeak << stereo;
      EXPECT_EQ(wav->size(), 44 + query_frame_length(query, upspeak) * 512 * (stereo ? 2 : 1));
      // The stream of the same query announces the same header.
      auto stream = create_synthesis_stream<asyncs::SingleTasked>(
          shared_, query, kStreamingStyle,
          *to_stream_frames(0.0, 0.3, query_frame_length(query, upspeak)), upspeak);
      ASSERT_TRUE(stream);
      const auto header = stream->next();
      ASSERT_TRUE(header && header->has_value());
      // The header holds the sizes of the data and of the file, so equality means the stream
      // announces the full length before any segment has been rendered.
      EXPECT_TRUE(std::equal((*header)->begin(), (*header)->end(), wav->begin()));
    }
  }
}

TEST_F(DemoStreaming, WorkerPoolFlavourGivesTheSameFeature) {
  const AudioQuery query = greeting();
  auto blocking = create_audio_feature<asyncs::SingleTasked>(shared_, query, kStreamingStyle, true);
  auto pooled =
      create_audio_feature<asyncs::BlockingThreadPool>(shared_, query, kStreamingStyle, true)
          .wait();
  ASSERT_TRUE(blocking);
  ASSERT_TRUE(pooled);
  // This has to come before the pooled feature is moved from.
  EXPECT_EQ(*blocking, *pooled);
  const SharedAudioFeature feature = into_shared_audio_feature(std::move(*pooled));
  auto pcm = render_audio_feature<asyncs::BlockingThreadPool>(shared_, feature, {3, 40}).wait();
  ASSERT_TRUE(pcm);
  // The pool must give the bytes of a direct render, here for a range that touches neither end of
  // the feature.
  EXPECT_EQ(*pcm, *render(*shared_, *feature, {3, 40}));
}

}  // namespace
}  // namespace quorlith

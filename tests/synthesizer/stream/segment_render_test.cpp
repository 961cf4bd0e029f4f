// Rendering frame ranges of audio features: the rows the renderer sees, the
// margins cut from its wave, the PCM options, the range checks, and features that
// outlive their model's unloading.

#include "synthesizer/stream/segment_render.h"

#include <gtest/gtest.h>

#include "synthesizer/stream_models.h"

namespace quorlith {
namespace {

using stream_testing::load_streaming;
using stream_testing::new_synthesizer;
using stream_testing::streaming_model_id;

// Row r holds r / 1024 in every column, so the fixture renderer (the row's mean,
// 256 times) gives frame i the value (i + 14) / 1024.
AudioFeature indexed_feature(std::uint64_t frames, PcmOptions options = {},
                             std::uint32_t style = 2) {
  // A feature stores 14 context rows on each side of its frames: 10 frames need 38 rows, and row
  // 14 is frame 0.
  const std::size_t rows = frames + 28;
  std::vector<float> values(rows * AudioFeature::kColumns);
  for (std::size_t r = 0; r < rows; ++r) {
    // The remainder keeps values in [0, 1), and a multiple of 1/1024 is exact in a float, so
    // expected and rendered samples can be compared bit for bit.
    std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(r * AudioFeature::kColumns),
                AudioFeature::kColumns, static_cast<float>(r % 1024) / 1024.0f);
  }
  return AudioFeature(std::move(values), StyleId{style}, options);
}

// Builds the answer without calling render: frame 0 is 14/1024 and frame 13 is 27/1024. The same
// PCM conversion is applied, so a mismatch points at the rows or the cut margins.
std::vector<std::uint8_t> expected_pcm(FrameRange range, const PcmOptions& options) {
  std::vector<float> wave;
  for (std::uint64_t i = range.start; i < range.end; ++i) {
    wave.insert(wave.end(), 256, static_cast<float>((i + 14) % 1024) / 1024.0f);
  }
  return to_s16le_pcm(wave, options);
}

// Gives the message of the broken invariant, or an empty string when the range is accepted. Other
// exceptions pass through and fail the test.
std::string range_failure(const AudioFeature& feature, FrameRange range) {
  try {
    check_audio_feature_range(feature, range);
  } catch (const InternalError& e) {
    return e.what();
  }
  return "";
}

TEST(CheckAudioFeatureRange, MessagesInOrder) {
  const AudioFeature feature = indexed_feature(10);
  // The start is checked against the length first, so {11, 5} is reported as out of range although
  // it is reversed too. The order of the two ends is looked at only when both are in bounds, as in
  // {7, 3}. A start equal to the length is valid.
  const struct {
    FrameRange range;
    const char* message;  // "": valid
  } cases[] = {
      {{0, 10}, ""},
      {{0, 0}, ""},
      {{10, 10}, ""},
      {{3, 7}, ""},
      {{11, 12}, "range start index 11 out of range for audio feature of length 10"},
      {{11, 5}, "range start index 11 out of range for audio feature of length 10"},
      {{0, 11}, "range end index 11 out of range for audio feature of length 10"},
      {{7, 3}, "range starts at 7 but ends at 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(range_failure(feature, c.range), c.message) << c.range.start << " " << c.range.end;
  }
}

TEST(Render, RangesGiveTheirFramesOnly) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const PcmOptions options{0.5f, 24000, false};
  const AudioFeature feature = indexed_feature(40, options);
  // The whole, the first frame, an inner range, the last frame and an empty range.
  for (FrameRange range : {FrameRange{0, 40}, FrameRange{0, 1}, FrameRange{13, 29},
                           FrameRange{39, 40}, FrameRange{20, 20}}) {
    const auto pcm = render(*synthesizer, feature, range);
    ASSERT_TRUE(pcm) << pcm.error().message();
    EXPECT_EQ(pcm->size(), range.size() * 512);
    // A cut that is off by one frame shifts each value by 1/1024, which at volume 0.5 is about 16
    // PCM steps, so it cannot be lost in rounding.
    EXPECT_EQ(*pcm, expected_pcm(range, options)) << range.start << " " << range.end;
  }
  // A feature without frames still has its 28 context rows for the renderer.
  EXPECT_TRUE(render(*synthesizer, indexed_feature(0), {0, 0})->empty());
}

TEST(Render, OutputOptionsOfTheFeature) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // Each sample is written once per channel and per multiple of 24000 Hz: the four cases repeat it
  // 1, 4, 3 and 2 times. For 48000 Hz stereo that is 20 * 512 * 4 = 40960 bytes.
  for (const PcmOptions& options :
       {PcmOptions{1.0f, 24000, false}, PcmOptions{1.0f, 48000, true},
        PcmOptions{2.0f, 72000, false}, PcmOptions{0.0f, 24000, true}}) {
    const AudioFeature feature = indexed_feature(20, options);
    const auto pcm = render(*synthesizer, feature, whole_range(feature));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->size(), 20 * 512 * pcm_repeat_count(options));
    EXPECT_EQ(*pcm, expected_pcm({0, 20}, options));
  }
}

TEST(Render, SplitRangesJoinToTheWhole) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const AudioFeature feature = indexed_feature(30);
  const auto whole = render(*synthesizer, feature, whole_range(feature));
  ASSERT_TRUE(whole);
  // 0 and 30 leave one side empty. Near the other cuts, the context of one part is made of frames
  // that belong to the other.
  for (std::uint64_t a : {0u, 1u, 14u, 29u, 30u}) {
    auto joined = *render(*synthesizer, feature, {0, a});
    const auto rest = *render(*synthesizer, feature, {a, 30});
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, *whole) << a;
  }
}

TEST(Render, WaveShorterThanItsMargins) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1, {.renderer = "render_audio_segment_short"}));
  // 28 rows give 7168 − 1 samples.
  const auto pcm = render(*synthesizer, indexed_feature(5), {2, 2});
  // The two margins of 14 * 256 = 3584 samples need 7168 together, so 7167 cannot hold even an
  // empty range.
  ASSERT_FALSE(pcm);
  EXPECT_EQ(pcm.error().kind(), ErrorKind::RunModel);
  // Asserted rather than expected, because the source is dereferenced next.
  ASSERT_NE(pcm.error().source(), nullptr);
  // The count in the message is the length of the renderer's whole wave, before the margins are
  // cut. For {2, 3} below, 29 rows give 7423 samples, and 255 are left after the margins, which is
  // accepted.
  EXPECT_EQ(pcm.error().source()->message(), "too short: 7167");
  // One more row leaves exactly one frame's samples but one.
  EXPECT_EQ(render(*synthesizer, indexed_feature(5), {2, 3})->size(), 255u * 2);
}

TEST(Render, FeatureOutlivesItsModel) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const AudioFeature feature = indexed_feature(10);
  const auto before = render(*synthesizer, feature, {2, 8});
  ASSERT_TRUE(before);

  ASSERT_TRUE(synthesizer->status.remove_loaded_model(streaming_model_id(1)));
  // The feature holds a style id and not the model, and the id is resolved at each render, so
  // unloading shows up as a missing style.
  const auto unloaded = render(*synthesizer, feature, {2, 8});
  ASSERT_FALSE(unloaded);
  EXPECT_EQ(unloaded.error().kind(), ErrorKind::StyleNotFound);

  // Another model serving the same style id.
  ASSERT_TRUE(load_streaming(*synthesizer, 2));
  const auto after = render(*synthesizer, feature, {2, 8});
  ASSERT_TRUE(after);
  // Both models use the same fixture renderer, so the old feature gives the same bytes.
  EXPECT_EQ(*after, *before);
}

TEST(Render, StyleServedOnlyByTalk) {
  auto synthesizer = new_synthesizer();
  // The talk model 1 serves style 2, the feature's own style. Knowing the id is not enough: a
  // streaming model has to serve it.
  ASSERT_TRUE(stream_testing::load_talk(*synthesizer, 1, 2));
  const auto pcm = render(*synthesizer, indexed_feature(3), {0, 3});
  ASSERT_FALSE(pcm);
  EXPECT_EQ(pcm.error().kind(), ErrorKind::StyleNotFound);
}

}  // namespace
}  // namespace quorlith

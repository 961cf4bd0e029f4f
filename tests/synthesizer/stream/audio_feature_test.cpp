// Audio features: the record's invariants, equality and debug text, and the
// feature generator's run with its margins and output checks.

#include "synthesizer/stream/audio_feature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream_models.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using stream_testing::load_streaming;
using stream_testing::load_talk;
using stream_testing::new_synthesizer;

// Checks the audio feature record first and then the two steps that produce it. A feature is a
// block of rows with 80 columns that keeps 14 rows of context at each end, so its frame length is
// the row count less 28. generate_full_intermediate turns f0 and phoneme rows into such a block,
// and precompute_render does the same from an audio query and adds the style and output options.
// The fixture model computes each row by simple addition, which lets the tests locate every frame
// in the output.
std::vector<float> rows_of(std::size_t rows, float value = 0.0f) {
  return std::vector<float>(rows * AudioFeature::kColumns, value);
}

// The defaults match the base feature of the equality test, so each comparison there can change
// one option alone.
PcmOptions options(float volume = 1.0f, std::uint32_t rate = 24000, bool stereo = false) {
  return {volume, rate, stereo};
}

TEST(AudioFeature, RowsAndFrameLength) {
  // 28 rows are the smallest valid feature: context only, with 0 frames.
  EXPECT_EQ(AudioFeature(rows_of(28), StyleId{1}, options()).frame_length(), 0u);
  const AudioFeature feature(rows_of(128), StyleId{1}, options());
  EXPECT_EQ(feature.row_count(), 128u);
  EXPECT_EQ(feature.frame_length(), 100u);

  // 27 is the last count below the limit. Without the check, 27 - 28 would wrap in unsigned
  // arithmetic to an enormous frame length.
  for (std::size_t rows : {0, 1, 27}) {
    try {
      AudioFeature(rows_of(rows), StyleId{1}, options());
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << rows;
    } catch (const InternalError& e) {
      EXPECT_EQ(std::string(e.what()), "too short: " + std::to_string(rows));
    }
  }
}

// Every part counts: the number of rows, the values, the style and each of the three options. Each
// line changes one of them.
TEST(AudioFeature, Equality) {
  const AudioFeature base(rows_of(30, 0.5f), StyleId{1}, options());
  EXPECT_EQ(base, AudioFeature(rows_of(30, 0.5f), StyleId{1}, options()));
  EXPECT_NE(base, AudioFeature(rows_of(31, 0.5f), StyleId{1}, options()));
  EXPECT_NE(base, AudioFeature(rows_of(30, 0.25f), StyleId{1}, options()));
  EXPECT_NE(base, AudioFeature(rows_of(30, 0.5f), StyleId{2}, options()));
  EXPECT_NE(base, AudioFeature(rows_of(30, 0.5f), StyleId{1}, options(0.5f)));
  EXPECT_NE(base, AudioFeature(rows_of(30, 0.5f), StyleId{1}, options(1.0f, 48000)));
  EXPECT_NE(base, AudioFeature(rows_of(30, 0.5f), StyleId{1}, options(1.0f, 24000, true)));

  // Values are compared as floats and not as bytes, so 0.0 equals -0.0.
  EXPECT_EQ(AudioFeature(rows_of(28, 0.0f), StyleId{1}, options()),
            AudioFeature(rows_of(28, -0.0f), StyleId{1}, options()));
  auto with_nan = rows_of(28);
  with_nan[100] = std::numeric_limits<float>::quiet_NaN();
  const AudioFeature nan(with_nan, StyleId{1}, options());
  // One NaN among the values is enough, even for an object compared with itself; equality must not
  // take a shortcut through the address.
  EXPECT_FALSE(nan == nan);
}

TEST(AudioFeature, DebugText) {
  // The internal state is printed as "_", which keeps its 28 × 80 = 2240 values out of messages.
  // The options appear with the names of their checked types, although they are built from plain
  // numbers here.
  EXPECT_EQ(debug_text(AudioFeature(rows_of(28, 3.0f), StyleId{7}, options())),
            "AudioFeature { internal_state: _, style_id: StyleId(7), pcm_options: PcmOptions { "
            "volume_scale: PositiveFinite(1.0), output_sampling_rate: SamplingRate(24000), "
            "output_stereo: false } }");
  EXPECT_EQ(debug_text(options(0.5f, 48000, true)),
            "PcmOptions { volume_scale: PositiveFinite(0.5), output_sampling_rate: "
            "SamplingRate(48000), output_stereo: true }");
}

// n frames of f0 and one-hot phoneme rows (column `phoneme`).
struct Features {
  ArrayF32 f0;
  // One flat array of 45 values for each frame, stored frame after frame.
  ArrayF32 phoneme;
};
Features features(std::vector<float> f0, std::size_t phoneme = 7) {
  std::vector<float> one_hot(f0.size() * 45, 0.0f);
  // Exactly one 1 in each row, so every row sums to 1 whichever column is chosen. The fixture
  // model's output depends on that sum.
  for (std::size_t i = 0; i < f0.size(); ++i) one_hot[i * 45 + phoneme] = 1.0f;
  return {ArrayF32::vector(std::move(f0)), ArrayF32::vector(std::move(one_hot))};
}

// Style 2 is the one that load_streaming makes available in these tests.
Result<std::vector<float>> generate(const SynthesizerShared& synthesizer, std::vector<float> f0,
                                    std::uint32_t style = 2) {
  Features in = features(std::move(f0));
  return generate_full_intermediate(synthesizer, std::move(in.f0), std::move(in.phoneme),
                                    StyleId{style});
}

// Lists the outermost message first and then each cause, so a test can compare the whole chain.
std::vector<std::string> cause_chain(const Error& error) {
  std::vector<std::string> all{error.message()};
  for (const ErrorSource* link = error.source(); link; link = link->source()) {
    all.push_back(link->message());
  }
  return all;
}

TEST(GenerateFullIntermediate, KeepsFourteenRowsOfContext) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // Each row is f0 + rowsum(phoneme) + the inner voice id 5, in all 80 columns;
  // padding rows have f0 0.
  const auto spec = generate(*synthesizer, {10.0f, 20.0f, 30.0f});
  ASSERT_TRUE(spec) << spec.error().message();
  // 14 + 3 + 14 rows.
  ASSERT_EQ(spec->size(), 31u * 80u);
  for (std::size_t row = 0; row < 31; ++row) {
    // The first input frame is at row 14: 10 + 1 + 5 = 16. A context row gives 0 + 1 + 5 = 6,
    // where the 1 shows that padding has a phoneme set too and is not all zeros.
    const float expected = row == 14 ? 16.0f : row == 15 ? 26.0f : row == 16 ? 36.0f : 6.0f;
    for (std::size_t column = 0; column < 80; ++column) {
      ASSERT_EQ((*spec)[row * 80 + column], expected) << row << " " << column;
    }
  }

  const auto empty = generate(*synthesizer, {});
  ASSERT_TRUE(empty);
  // No input is not an error; the two context margins remain.
  EXPECT_EQ(empty->size(), 28u * 80u);
}

TEST(GenerateFullIntermediate, StyleNotServedByAStreamingModel) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  ASSERT_TRUE(load_talk(*synthesizer, 2, 9));
  // Style 9 is loaded, but by a talk model, and is refused just like style 3: the search covers
  // streaming styles only.
  for (std::uint32_t style : {3u, 9u}) {
    const auto spec = generate(*synthesizer, {1.0f}, style);
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().kind(), ErrorKind::StyleNotFound);
    EXPECT_EQ(spec.error().message(),
              "`" + std::to_string(style) +
                  "` ([streaming_talk])に対するスタイルが見つかりませんでした。"
                  "音声モデルが読み込まれていないか、読み込みが解除されています");
  }
}

// For 3 input frames the model is expected to give 79, so the input is padded by 76 frames in all,
// of which 28 are kept in the result. The checks compare the output before it is trimmed.
TEST(GenerateFullIntermediate, OutputShapeChecks) {
  const struct {
    const char* generator;
    const char* cause;
  } cases[] = {
      {"generate_full_intermediate_81",
       "`generate_full_intermediate` returned an output with 81 columns. expected 80 columns"},
      {"generate_full_intermediate",
       "`generate_full_intermediate` returned an output with 4 columns. expected 80 columns"},
      {"generate_full_intermediate_short",
       "`generate_full_intermediate` returned an output with a different number of frames than "
       "the input: expected 79 frames, got 78 frames"},
      // Wrong in both ways: the frames are reported.
      {"generate_full_intermediate_short_81",
       "`generate_full_intermediate` returned an output with a different number of frames than "
       "the input: expected 79 frames, got 78 frames"},
  };
  for (const auto& c : cases) {
    auto synthesizer = new_synthesizer();
    ASSERT_TRUE(load_streaming(*synthesizer, 1, {.generator = c.generator}));
    const auto spec = generate(*synthesizer, {1.0f, 2.0f, 3.0f});
    ASSERT_FALSE(spec) << c.generator;
    EXPECT_EQ(spec.error().kind(), ErrorKind::RunModel);
    // The generic message comes first and the shape problem is its only cause.
    EXPECT_EQ(cause_chain(spec.error()),
              (std::vector<std::string>{"正常に推論することができませんでした", c.cause}));
  }
}

TEST(PrecomputeRender, RowsOfTheQuery) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // pau 9 frames, "a" 9 frames at pitch 5, pau 9 frames.
  const AudioQuery query = testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)})});
  const auto feature = precompute_render(*synthesizer, query, StyleId{2}, true);
  ASSERT_TRUE(feature) << feature.error().message();
  // 0.1 s at 24000 samples per second and 256 samples per frame is 9.375, hence 9 frames for each
  // of the three parts.
  EXPECT_EQ(feature->frame_length(), 27u);
  EXPECT_EQ(feature->style_id(), StyleId{2});
  for (std::size_t row = 0; row < feature->row_count(); ++row) {
    // The vowel starts after 14 context rows and 9 of silence, so it covers rows 23 to 31.
    const bool voiced = row >= 14 + 9 && row < 14 + 18;
    // 5 + 1 + 5 = 11 in the vowel, and 0 + 1 + 5 = 6 elsewhere. One column is enough here, as the
    // generator test compares all 80.
    EXPECT_EQ(feature->internal_state()[row * 80], voiced ? 11.0f : 6.0f) << row;
  }

  // A deterministic model gives equal features; the volume alone makes them differ.
  EXPECT_EQ(*feature, *precompute_render(*synthesizer, query, StyleId{2}, true));
  AudioQuery louder = query;
  // The volume is kept in the options and not applied to the rows, so the same model output still
  // gives a different feature.
  louder.volume_scale = testing::pf(2.0f);
  EXPECT_NE(*feature, *precompute_render(*synthesizer, louder, StyleId{2}, true));
}

TEST(PrecomputeRender, FramesAndOptionsFollowTheQuery) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  AudioQuery query = testing::query_of({});
  // Without any phrase only the silences remain, 9 + 9 frames.
  EXPECT_EQ(precompute_render(*synthesizer, query, StyleId{2}, true)->frame_length(), 18u);

  // 0.005 s is about 0.47 of a frame, which comes to 0.
  query.pre_phoneme_length = testing::pf(0.005f);  // 0 frames
  query.post_phoneme_length = testing::pf(0.005f);
  query.volume_scale = testing::pf(0.5f);
  query.output_sampling_rate = *SamplingRate::make(48000);
  query.output_stereo = true;
  const auto feature = precompute_render(*synthesizer, query, StyleId{2}, true);
  ASSERT_TRUE(feature);
  // Even an empty render has its full context, so it meets the record's minimum of 28 rows
  // exactly.
  EXPECT_EQ(feature->row_count(), 28u);
  EXPECT_EQ(feature->frame_length(), 0u);
  EXPECT_EQ(feature->pcm_options().volume_scale, 0.5f);
  EXPECT_EQ(feature->pcm_options().output_sampling_rate, 48000u);
  EXPECT_TRUE(feature->pcm_options().output_stereo);

  // The interrogative mora counts only with upspeak on.
  const AudioQuery asking =
      testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)}, 1, std::nullopt, true)});
  // The added mora is 14 frames long: 27 + 14 = 41.
  EXPECT_EQ(precompute_render(*synthesizer, asking, StyleId{2}, true)->frame_length(), 41u);
  EXPECT_EQ(precompute_render(*synthesizer, asking, StyleId{2}, false)->frame_length(), 27u);
}

TEST(PrecomputeRender, ValidationBeforeTheStyle) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_talk(*synthesizer, 1, 9));
  const AudioQuery invalid =
      testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)}, 2)});
  // None of these is a streaming style here, yet each call reports the query: validation comes
  // before the lookup. The 2 given for a phrase of one mora is what makes the query invalid.
  for (std::uint32_t style : {2u, 9u, 100u}) {
    const auto refused = precompute_render(*synthesizer, invalid, StyleId{style}, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidQuery);
  }
  // A style that only a talk model serves.
  const auto talk_only = precompute_render(*synthesizer, testing::query_of({}), StyleId{9}, true);
  // The query is valid this time, so the lookup is reached; a talk model cannot stand in for a
  // streaming one.
  ASSERT_FALSE(talk_only);
  EXPECT_EQ(talk_only.error().kind(), ErrorKind::StyleNotFound);
}

}  // namespace
}  // namespace quorlith

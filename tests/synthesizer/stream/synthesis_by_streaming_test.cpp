// Synthesis of styles that only a streaming model serves: the whole feature
// rendered behind a WAV header, and the order of the errors on that road.

#include "synthesizer/stream/synthesis_by_streaming.h"

#include <gtest/gtest.h>

#include "engine/wav.h"
#include "support/wav_fields.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/stream_models.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesis.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using stream_testing::load_streaming;
using stream_testing::new_synthesizer;
using testing::kind_of;
using testing::u32_at;

TEST(SynthesisByStreaming, HeaderAndTheWholeRender) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // No phrases, pauses of 0.1 s: 18 frames, as on the talk road.
  const auto empty = synthesis(*synthesizer, testing::query_of({}), StyleId{2}, {});
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->size(), 9260u);
  EXPECT_EQ(u32_at(*empty, 40), 9216u);

  AudioQuery query = testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)})});
  query.output_sampling_rate = *SamplingRate::make(48000);
  query.output_stereo = true;
  const auto wav = synthesis(*synthesizer, query, StyleId{2}, {});
  ASSERT_TRUE(wav) << wav.error().message();
  const auto feature = precompute_render(*synthesizer, query, StyleId{2}, true);
  ASSERT_TRUE(feature);
  const auto pcm = render(*synthesizer, *feature, whole_range(*feature));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->size(), 27u * 2048);
  EXPECT_EQ(*wav, *build_wav_bytes(*pcm, 48000, true));
}

TEST(SynthesisByStreaming, ErrorOrder) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  ASSERT_TRUE(
      load_streaming(*synthesizer, 2, {.generator = "generate_full_intermediate_81", .style = 3}));
  ASSERT_TRUE(
      load_streaming(*synthesizer, 3, {.renderer = "render_audio_segment_short", .style = 4}));
  const AudioQuery invalid =
      testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)}, 2)});
  const AudioQuery valid = testing::query_of({testing::phrase({testing::mora("a", 0.1f, 5.0f)})});
  for (std::uint32_t style : {2u, 3u, 99u}) {
    EXPECT_EQ(kind_of(synthesis(*synthesizer, invalid, StyleId{style}, {})),
              ErrorKind::InvalidQuery);
  }
  const auto unknown = synthesis(*synthesizer, valid, StyleId{99}, {});
  ASSERT_EQ(kind_of(unknown), ErrorKind::StyleNotFound);
  EXPECT_TRUE(unknown.error().message().starts_with("`99` ([streaming_talk])"));
  EXPECT_EQ(kind_of(synthesis(*synthesizer, valid, StyleId{3}, {})), ErrorKind::RunModel);

  // A rate whose byte rate the header cannot hold is refused before the render,
  // whose one sample short would break an internal invariant.
  AudioQuery huge_rate = valid;
  huge_rate.output_sampling_rate = *SamplingRate::make(2147496000);
  const auto refused = synthesis(*synthesizer, huge_rate, StyleId{4}, {});
  ASSERT_EQ(kind_of(refused), ErrorKind::InvalidQuery);
  EXPECT_EQ(cause_messages(refused.error()).at(0), "`byte rate`が不正です");
}

}  // namespace
}  // namespace quorlith

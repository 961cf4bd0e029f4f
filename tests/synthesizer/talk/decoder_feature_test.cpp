// Decoder features of talk queries: frame counts with two roundings to even,
// one-hot rows, per-frame f0 with pitch and intonation scales, the interrogative
// mora, and counts too large to build.

#include "synthesizer/talk/decoder_feature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "base/log.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using testing::mora;
using testing::pf;
using testing::phrase;
using testing::query_of;

// A run of equal frames: count, phoneme class, f0.
struct FrameRun {
  std::size_t count;
  std::size_t phoneme;
  float f0;
  // gtest passes the expected run on the right, so the tolerance is 1e-5 of the expected f0 and a
  // sum such as 5.3 may differ in its last bits. For an expected 0 the tolerance is 0 too: the
  // value must be exactly 0.
  friend bool operator==(const FrameRun& a, const FrameRun& b) {
    return a.count == b.count && a.phoneme == b.phoneme &&
           (a.f0 == b.f0 || std::fabs(a.f0 - b.f0) <= 1e-5f * std::fabs(b.f0));
  }
  friend std::ostream& operator<<(std::ostream& os, const FrameRun& r) {
    return os << "{" << r.count << ", " << r.phoneme << ", " << r.f0 << "}";
  }
};

// Compresses the frames into runs. A frame joins the last run when its column and f0 are exactly
// equal, without the tolerance above, so a drift inside a phoneme shows as an extra run.
// Neighbours that agree merge: the two silences of 9 frames in an empty query come out as one run
// of 18.
std::vector<FrameRun> runs_of(const DecoderFeature& feature) {
  std::vector<FrameRun> runs;
  EXPECT_EQ(feature.phoneme.size(), feature.frame_count() * 45);
  for (std::size_t i = 0; i < feature.frame_count(); ++i) {
    // 45 is one past the last column. A row without a 1 keeps it, and no expected run holds that
    // value.
    std::size_t hot = 45;
    int ones = 0;
    for (std::size_t c = 0; c < 45; ++c) {
      const float v = feature.phoneme[i * 45 + c];
      if (v == 1.0f) {
        hot = c;
        ++ones;
      } else {
        EXPECT_EQ(v, 0.0f);
      }
    }
    EXPECT_EQ(ones, 1) << "frame " << i;
    if (!runs.empty() && runs.back().phoneme == hot && runs.back().f0 == feature.f0[i]) {
      ++runs.back().count;
    } else {
      runs.push_back({1, hot, feature.f0[i]});
    }
  }
  return runs;
}

// Takes one query through validation and the build to its runs, and checks on the way that the
// count computed from the raw query equals the number of frames built.
std::vector<FrameRun> features(const AudioQuery& query, bool upspeak = true) {
  auto validated = validate_audio_query(query);
  EXPECT_TRUE(validated);
  const DecoderFeature feature = query_to_decoder_feature(*validated, upspeak);
  EXPECT_EQ(feature.frame_count(), query_frame_length(query, upspeak));
  return runs_of(feature);
}

TEST(DecoderFeature, Table) {
  AudioQuery one = query_of({phrase({mora("a", 0.1f, 5.0f)})});
  AudioQuery asked = query_of({phrase({mora("a", 0.1f, 5.0f)}, 1, std::nullopt, true)});
  // 6.4 + 0.3 would be 6.7; the raised tail stops at 6.5.
  AudioQuery asked_high = query_of({phrase({mora("a", 0.1f, 6.4f)}, 1, std::nullopt, true)});
  AudioQuery asked_unvoiced = query_of({phrase({mora("a", 0.1f, 0.0f)}, 1, std::nullopt, true)});
  AudioQuery short_lengths = query_of({phrase({mora("a", 0.048f, 5.0f, "k", 0.005f)})});
  AudioQuery fast = one;
  // This tells two roundings from one: 9.375 / 2 = 4.69 rounded once would be 5, not 4.
  fast.speed_scale = pf(2.0f);
  // The lengths are 0.47 and 0.375 frames, both rounded to 0, so u directly follows the leading
  // silence.
  AudioQuery silent_mora =
      query_of({phrase({mora("i", 0.005f, 5.0f, "k", 0.004f), mora("u", 0.1f, 5.5f)}, 2)});
  // The mean is taken per mora, (5 + 6) / 2 = 5.5, and a scale of 2 doubles each distance from it:
  // 4.5 and 6.5. Weighting by frames would give a lower mean, since "ka" has 17 frames and "i" has
  // 9.
  AudioQuery spread =
      query_of({phrase({mora("a", 0.1f, 5.0f, "k", 0.08f), mora("i", 0.1f, 6.0f)}, 2)});
  spread.intonation_scale = 2.0f;
  // The -1 stays out of the mean, which is again 5.5, and passes through unscaled.
  AudioQuery negative =
      query_of({phrase({mora("a", 0.1f, -1.0f), mora("i", 0.1f, 5.0f), mora("u", 0.1f, 6.0f)}, 3)});
  negative.intonation_scale = 2.0f;
  // Intonation goes back to 1 so that the pitch scale acts alone: 1 doubles 5 and 6 to 10 and 12.
  AudioQuery doubled = spread;
  doubled.intonation_scale = 1.0f;
  doubled.pitch_scale = 1.0f;
  AudioQuery flat = spread;
  flat.intonation_scale = 0.0f;
  // With no voiced mora there is no pitch to average; f0 must stay 0 and not become NaN through 0
  // / 0.
  AudioQuery unvoiced =
      query_of({phrase({mora("I", 0.1f, 0.0f, "sh", 0.08f), mora("cl", 0.08f)}, 1)});
  unvoiced.intonation_scale = 3.0f;
  AudioQuery paused =
      query_of({phrase({mora("a", 0.1f, 5.0f)}, 1, mora("pau", 0.3f, 0.0f, {}, 0, "、")),
                phrase({mora("sil", 0.1f, 4.0f)}, 1, mora("pau", 0.1f, 6.0f, {}, 0, "、"))});

  const struct {
    const char* name;
    // Brace initialisation binds the AudioQuery{} of the first case to this reference and extends
    // the temporary's life to that of the array.
    const AudioQuery& query;
    bool upspeak;
    std::vector<FrameRun> expected;
  } cases[] = {
      {"empty", AudioQuery{}, true, {{18, 0, 0.0f}}},
      {"one mora", one, true, {{9, 0, 0.0f}, {9, 7, 5.0f}, {9, 0, 0.0f}}},
      {"interrogative", asked, true, {{9, 0, 0.0f}, {9, 7, 5.0f}, {14, 7, 5.3f}, {9, 0, 0.0f}}},
      {"interrogative, upspeak off", asked, false, {{9, 0, 0.0f}, {9, 7, 5.0f}, {9, 0, 0.0f}}},
      {"interrogative at the cap",
       asked_high,
       true,
       {{9, 0, 0.0f}, {9, 7, 6.4f}, {14, 7, 6.5f}, {9, 0, 0.0f}}},
      {"interrogative, last pitch 0",
       asked_unvoiced,
       true,
       {{9, 0, 0.0f}, {9, 7, 0.0f}, {9, 0, 0.0f}}},
      // 0.048 s is 4.5 frames, rounded to 4; 0.005 s gives none.
      {"ties to even", short_lengths, true, {{9, 0, 0.0f}, {4, 7, 5.0f}, {9, 0, 0.0f}}},
      // 0.1 s: 9 frames, then 4.5 at speed 2, hence 4.
      {"speed 2", fast, true, {{4, 0, 0.0f}, {4, 7, 5.0f}, {4, 0, 0.0f}}},
      {"mora without frames", silent_mora, true, {{9, 0, 0.0f}, {9, 40, 5.5f}, {9, 0, 0.0f}}},
      {"intonation",
       spread,
       true,
       {{9, 0, 0.0f}, {8, 23, 4.5f}, {9, 7, 4.5f}, {9, 21, 6.5f}, {9, 0, 0.0f}}},
      {"negative pitch is unvoiced",
       negative,
       true,
       {{9, 0, 0.0f}, {9, 7, -1.0f}, {9, 21, 4.5f}, {9, 40, 6.5f}, {9, 0, 0.0f}}},
      {"pitch scale",
       doubled,
       true,
       {{9, 0, 0.0f}, {8, 23, 10.0f}, {9, 7, 10.0f}, {9, 21, 12.0f}, {9, 0, 0.0f}}},
      {"intonation 0",
       flat,
       true,
       {{9, 0, 0.0f}, {8, 23, 5.5f}, {9, 7, 5.5f}, {9, 21, 5.5f}, {9, 0, 0.0f}}},
      {"all unvoiced",
       unvoiced,
       true,
       {{9, 0, 0.0f}, {8, 36, 0.0f}, {9, 3, 0.0f}, {8, 11, 0.0f}, {9, 0, 0.0f}}},
      // The mean of 5, 4, 6 is 5; a positive pause pitch is voiced; sil takes column 0.
      {"pauses and sil",
       paused,
       true,
       {{9, 0, 0.0f}, {9, 7, 5.0f}, {28, 0, 0.0f}, {9, 0, 4.0f}, {9, 0, 6.0f}, {9, 0, 0.0f}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(features(c.query, c.upspeak), c.expected) << c.name;
  }
}

// Each part is rounded by itself and then added: 9 + 9 + 14 + 9 = 41 with the raised tail, 27
// without.
TEST(DecoderFeature, FrameLengthOfTheQueryAsGiven) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const AudioQuery asked = query_of({phrase({mora("a", 0.1f, 5.0f)}, 1, std::nullopt, true)});
  EXPECT_EQ(query_frame_length(AudioQuery{}, true), 18u);
  EXPECT_EQ(query_frame_length(asked, true), 41u);
  EXPECT_EQ(query_frame_length(asked, false), 27u);
  // Counted as given: a mora with only one of consonant and its length still counts.
  AudioQuery partial = query_of({phrase({mora("a", 0.1f, 5.0f)})});
  // 0.08 s is 7.5 frames and goes to 8, the even neighbour, so 27 becomes 35.
  partial.accent_phrases[0].moras[0].consonant_length = pf(0.08f);
  EXPECT_EQ(query_frame_length(partial, true), 35u);
  AudioQuery stopped;
  // Dividing by a speed of 0 gives no finite count, so the result is held at the largest 64-bit
  // value.
  stopped.speed_scale = pf(0.0f);
  EXPECT_EQ(query_frame_length(stopped, true), kMax);
  AudioQuery huge = query_of({phrase({mora("a", 3.0e38f, 5.0f)})});
  EXPECT_EQ(query_frame_length(huge, true), kMax);
}

// Validation accepts both a speed of 0 and a length of 3.0e38. The failure comes from the build,
// as an exception and not as an error in a Result.
TEST(DecoderFeature, CountsTooLargeToBuildFailAsOutOfMemory) {
  AudioQuery stopped;
  stopped.speed_scale = pf(0.0f);
  auto validated = validate_audio_query(stopped);
  ASSERT_TRUE(validated);
  EXPECT_THROW(query_to_decoder_feature(*validated, true), std::bad_alloc);
  auto huge = validate_audio_query(query_of({phrase({mora("a", 3.0e38f, 5.0f)})}));
  ASSERT_TRUE(huge);
  EXPECT_THROW(query_to_decoder_feature(*huge, true), std::bad_alloc);
}

TEST(ValidateAudioQuery, WarnsOfTheRateAndNamesTheFailingPhrase) {
  std::vector<std::string> warnings;
  // The sink holds a reference to the local warnings, so the previous sink must be back before the
  // first ASSERT, which can leave the function early.
  auto previous = log::set_sink(
      [&](const log::Record& r) {
        warnings.push_back(std::string(r.target) + " " + std::string(r.message));
      },
      log::Level::Warn);
  // Accent 2 lies past the single mora of the second phrase, hence index 1 in the message.
  AudioQuery q = query_of({phrase({mora("a", 0.1f, 5.0f)}), phrase({mora("a", 0.1f, 5.0f)}, 2)});
  q.output_sampling_rate = *SamplingRate::make(48000);
  auto validated = validate_audio_query(q);
  q.accent_phrases.pop_back();
  auto fine = validate_audio_query(q);
  log::set_sink(previous);
  ASSERT_FALSE(validated);
  EXPECT_EQ(validated.error().kind(), ErrorKind::InvalidQuery);
  EXPECT_EQ(validated.error().message(), "不正なAudioQueryです");
  EXPECT_EQ(cause_messages(validated.error()).at(0), "`accent_phrases[1]`が不正です");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->output_sampling_rate.get(), 48000u);
  const std::string warning =
      "quorlith_core::engine::talk::audio_query::validated `output_sampling_rate` should be "
      "`DEFAULT_SAMPLING_RATE`";
  // One warning per call: the rate is reported even when validation then fails on a phrase, and by
  // itself it is no error.
  EXPECT_EQ(warnings, (std::vector<std::string>{warning, warning}));
}

TEST(DecoderFeature, ArraysForTheDecoder) {
  const ArrayF32 flat = feature_rows_to_array({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(flat.shape(), (Shape{6}));
  EXPECT_EQ(reshape_to_2d(flat, 2, 3).shape(), (Shape{2, 3}));
  // 4 x 2 needs 8 values and the array has 6.
  EXPECT_THROW(reshape_to_2d(flat, 4, 2), InternalError);
}

}  // namespace
}  // namespace quorlith

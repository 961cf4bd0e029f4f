// The frame arithmetic of streams: start and segment from seconds, their errors,
// segment counts, the header's data length and the cursor.

#include "synthesizer/stream/stream_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quorlith {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

const char* const kSegmentLengthText = "`segment_length * 93.75` must be greater than `0.5`";

// The caller passes both numbers as text, so the expected formatting is spelled out: 100 frames /
// 93.75 is "1.0666667", and 375 frames are a plain "4".
std::string start_offset_text(const char* frames, const char* seconds) {
  return std::string(
             "`start_offset` in frames must be positive and must not exceed the length "
             "of the audio (") +
         frames + " frames; approx. " + seconds + " seconds)";
}

TEST(ToStreamFrames, StartAndSegment) {
  // Seconds become frames by multiplying by 93.75, which is 24000 samples / 256 per frame. The
  // segment is not clipped to the audio here, so a huge length stays as the largest integer and
  // the cursor has to cope with it. Audio of zero frames is accepted at offset 0.
  const struct {
    double start_offset;
    double segment_length;
    std::uint64_t frames;
    std::uint64_t start;
    std::uint64_t segment;
  } cases[] = {
      {0.0, 0.3, 100, 0, 28},            // 28.125
      {100 / 93.75, 0.3, 100, 100, 28},  // at the end: allowed
      {4.0, 0.3, 375, 375, 28},
      {0.0, 0.0054, 100, 0, 1},        // 0.50625
      {0.0, 2.5 / 93.75, 100, 0, 2},   // 2.5: ties to even
      {0.0, 3.5 / 93.75, 100, 0, 4},   // 3.5: ties to even
      {2.5 / 93.75, 0.3, 100, 2, 28},  // start ties to even as well
      {0.0, 1e300, 100, 0, kMax},      // saturates
      {0.0, std::numeric_limits<double>::infinity(), 100, 0, kMax},
      {0.0, 0.3, 0, 0, 28},
  };
  for (const auto& c : cases) {
    const auto r = to_stream_frames(c.start_offset, c.segment_length, c.frames);
    ASSERT_TRUE(r) << c.start_offset << " " << c.segment_length << ": " << r.error()->message();
    EXPECT_EQ(r->start, c.start) << c.start_offset;
    EXPECT_EQ(r->segment, c.segment) << c.segment_length;
  }
}

TEST(ToStreamFrames, Errors) {
  // The start offset is compared before it is rounded: 1.07 s is 100.3125 frames and -0.001 s is
  // -0.09375, which would round to the valid 100 and 0, yet both are refused. NaN compares false
  // with everything, so a check that only looks for values below or above the range would let it
  // through.
  const struct {
    double start_offset;
    double segment_length;
    std::uint64_t frames;
    std::string message;
  } cases[] = {
      {1.07, 0.3, 100, start_offset_text("100", "1.0666667")},
      {-0.001, 0.3, 100, start_offset_text("100", "1.0666667")},
      {kNaN, 0.3, 100, start_offset_text("100", "1.0666667")},
      {0.01, 0.3, 0, start_offset_text("0", "0")},
      {5.0, 0.3, 375, start_offset_text("375", "4")},
      {0.0, 0.005, 100, kSegmentLengthText},        // 0.46875
      {0.0, 0.5 / 93.75, 100, kSegmentLengthText},  // exactly 0.5 rounds to 0
      {0.0, -1.0, 100, kSegmentLengthText},
      {0.0, kNaN, 100, kSegmentLengthText},
      // The start offset is checked first.
      {-1.0, -1.0, 100, start_offset_text("100", "1.0666667")},
  };
  for (const auto& c : cases) {
    const auto r = to_stream_frames(c.start_offset, c.segment_length, c.frames);
    ASSERT_FALSE(r) << c.start_offset << " " << c.segment_length;
    EXPECT_EQ(r.error()->message(), c.message);
  }
}

TEST(StreamSegmentCount, CeilingWithoutOverflow) {
  // 100 / 28 is 3.57, so a fourth, shorter segment is needed, while 84 divides evenly into 3.
  EXPECT_EQ(stream_segment_count(100, 28), 4u);
  EXPECT_EQ(stream_segment_count(84, 28), 3u);
  EXPECT_EQ(stream_segment_count(0, 28), 0u);
  EXPECT_EQ(stream_segment_count(1, kMax), 1u);
  EXPECT_EQ(stream_segment_count(kMax, kMax), 1u);
  EXPECT_EQ(stream_segment_count(kMax, 1), kMax);
  // The usual (a + b - 1) / b would wrap here: kMax + 1 is 0, which would give no segments at all.
  EXPECT_EQ(stream_segment_count(kMax, 2), kMax / 2 + 1);
}

TEST(StreamDataLength, BytesOrUnknown) {
  EXPECT_EQ(stream_data_length(100, 24000, false), 51200u);
  // Twice the rate and two channels make 4 * 512 = 2048 bytes per frame.
  EXPECT_EQ(stream_data_length(100, 48000, true), 204800u);
  EXPECT_EQ(stream_data_length(0, 48000, true), 0u);
  // The largest that fits: 2^23 − 1 frames of 512 bytes.
  EXPECT_EQ(stream_data_length((1u << 23) - 1, 24000, false), 0xFFFFFE00u);
  // 2^23 * 512 is 2^32, one more than 32 bits can hold. The next case reaches the same total with
  // 2^21 frames of 2048 bytes.
  EXPECT_EQ(stream_data_length(1u << 23, 24000, false), kUnknownDataLength);
  EXPECT_EQ(stream_data_length(1u << 21, 48000, true), kUnknownDataLength);
  // The product overflows 64 bits too, so a wrapped result must not pass for a small, valid
  // length.
  EXPECT_EQ(stream_data_length(kMax, 24000u * 170000u, true), kUnknownDataLength);
}

// Takes the cursor by value, so the caller's copy does not move. next_range only looks at the
// current segment and advance steps past it; a loop without advance would never end. This split is
// what lets a stream try a failed segment again.
std::vector<FrameRange> all_ranges(StreamCursor cursor) {
  std::vector<FrameRange> ranges;
  while (auto range = cursor.next_range()) {
    ranges.push_back(*range);
    cursor.advance();
  }
  cursor.advance();  // past the end: nothing happens
  EXPECT_FALSE(cursor.next_range());
  return ranges;
}

TEST(StreamCursor, Segments) {
  // The last segment is cut to the 16 frames that are left.
  EXPECT_EQ(all_ranges(StreamCursor(0, 28, 100)),
            (std::vector<FrameRange>{{0, 28}, {28, 56}, {56, 84}, {84, 100}}));
  EXPECT_EQ(all_ranges(StreamCursor(10, 45, 100)), (std::vector<FrameRange>{{10, 55}, {55, 100}}));
  EXPECT_EQ(all_ranges(StreamCursor(0, 1, 3)), (std::vector<FrameRange>{{0, 1}, {1, 2}, {2, 3}}));
  // 7 + kMax would wrap to 6, so the end must be found without that addition.
  EXPECT_EQ(all_ranges(StreamCursor(7, kMax, 100)), (std::vector<FrameRange>{{7, 100}}));
  EXPECT_EQ(all_ranges(StreamCursor(100, 28, 100)), std::vector<FrameRange>{});

  StreamCursor cursor(0, 28, 100);
  // remaining counts segments, not frames: 100 frames make 4, and the 72 left after one step make
  // 3.
  EXPECT_EQ(cursor.remaining(), 4u);
  cursor.advance();
  EXPECT_EQ(cursor.position(), 28u);
  EXPECT_EQ(cursor.remaining(), 3u);
}

}  // namespace
}  // namespace quorlith

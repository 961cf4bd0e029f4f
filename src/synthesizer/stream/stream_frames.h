#pragma once

// The frame arithmetic of a stream: where it starts, how long its segments are,
// how many there are and how many PCM bytes they add up to.
//
//   auto frames = to_stream_frames(start_offset, segment_length, total);
//   if (!frames) raise ValueError(frames.error().message());
//   StreamCursor cursor(frames->start, frames->segment, total);
//   while (auto range = cursor.next_range()) { render(*range); cursor.advance(); }

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "synthesizer/stream/frame_range.h"

namespace quorlith {

// At 24000 Hz, 256 samples per frame.
inline constexpr double kStreamFrameRate = 93.75;

// The checked frames of a stream over a query of `end` frames: it starts at `start`
// (at most `end`) in segments of `segment` frames (at least 1).
struct StreamFrames {
  std::uint64_t start = 0;
  std::uint64_t segment = 0;
  std::uint64_t end = 0;
};

// Both in seconds, computed in 64-bit floats; rounding is to nearest, ties to even.
// The segment length saturates, so a huge one gives a single segment. A start offset
// outside [0, frames] (or NaN) fails with "`start_offset` in frames must be positive and
// must not exceed the length of the audio (100 frames; approx. 1.0666667 seconds)", a
// segment shorter than half a frame with "`segment_length * 93.75` must be greater than
// `0.5`" (the start offset is checked first).
CauseOr<StreamFrames> to_stream_frames(double start_offset, double segment_length,
                                       std::uint64_t frames);
// `frames` unchanged when to_stream_frames could have given it; otherwise an internal
// error with the message it would have failed with.
StreamFrames checked_stream_frames(StreamFrames frames);

// ceil(frames / segment), 0 when frames is 0; cannot overflow. `segment` ≥ 1.
std::uint64_t stream_segment_count(std::uint64_t frames, std::uint64_t segment);

// The data length a stream header announces for `frames` frames: 512 bytes per
// frame, times rate / 24000 (a multiple of it), times 2 for stereo. A length the 32-bit field
// cannot hold is announced as 0xFFFFFFFF, the "unknown length" of streaming readers.
std::uint32_t stream_data_length(std::uint64_t frames, std::uint32_t sampling_rate, bool stereo);
inline constexpr std::uint32_t kUnknownDataLength = 0xFFFFFFFF;

// The segments still to render: the position of the next one, how many remain and
// their length. The last segment ends at `end` (the feature's frame length).
class StreamCursor {
 public:
  StreamCursor(std::uint64_t start, std::uint64_t segment, std::uint64_t end);

  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return remaining_; }
  std::uint64_t segment() const { return segment_; }

  // The range of the next segment; nothing when none remains.
  std::optional<FrameRange> next_range() const;
  // Moves past the next segment; does nothing when none remains.
  void advance();

 private:
  std::uint64_t position_;
  std::uint64_t remaining_;
  std::uint64_t segment_;
  std::uint64_t end_;
};

}  // namespace quorlith

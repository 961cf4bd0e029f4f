/*
 * Converts stream times in seconds to whole frames, then walks those frames segment by segment.
 * to_stream_frames validates and rounds what the caller gives, and checked_stream_frames repeats
 * the limits for a StreamFrames that was filled in some other way. StreamCursor counts its
 * segments once, at construction; after that next_range only looks and advance moves.
 */
#include "synthesizer/stream/stream_frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "numerics/sampling_rate.h"
#include "numerics/saturating.h"

namespace quorlith {
namespace {

// Shortest decimal that reads back as the same 32-bit float, without an exponent
// and without a trailing ".0" ("4", "1.0666667").
std::string display_f32(float value) {
  // Even the longest fixed form of a 32-bit float, about 50 characters, fits in 64, so the
  // conversion cannot run out of room.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string start_offset_message(std::uint64_t frames) {
  const double seconds = static_cast<double>(frames) / kStreamFrameRate;
  return "`start_offset` in frames must be positive and must not exceed the length of the "
         "audio (" +
         std::to_string(frames) + " frames; approx. " + display_f32(static_cast<float>(seconds)) +
         " seconds)";
}

constexpr const char* kSegmentLengthMessage = "`segment_length * 93.75` must be greater than `0.5`";

}  // namespace

CauseOr<StreamFrames> to_stream_frames(double start_offset, double segment_length,
                                       std::uint64_t frames) {
  // The limits apply before rounding: with 100 frames, a start of 100.4 fails although it would
  // round to 100.
  const double start = start_offset * kStreamFrameRate;
  // Written so that NaN fails too.
  if (!(start >= 0.0 && start <= static_cast<double>(frames))) {
    return make_cause(start_offset_message(frames));
  }
  // A length of 0.3 s is 28.125 frames and becomes 28. Exactly half a frame rounds to the even 0
  // and is refused below.
  const auto segment =
      saturating_cast<std::uint64_t>(std::nearbyint(segment_length * kStreamFrameRate));
  if (segment == 0) return make_cause(kSegmentLengthMessage);
  // `frames` as a double may lie above `frames` itself.
  const auto start_frame = std::min(saturating_cast<std::uint64_t>(std::nearbyint(start)), frames);
  return StreamFrames{start_frame, segment, frames};
}

StreamFrames checked_stream_frames(StreamFrames frames) {
  if (frames.start > frames.end) internal_error(start_offset_message(frames.end).c_str());
  if (frames.segment == 0) internal_error(kSegmentLengthMessage);
  return frames;
}

std::uint64_t stream_segment_count(std::uint64_t frames, std::uint64_t segment) {
  // Adding segment - 1 before dividing could wrap for a saturated segment; this form cannot. 250
  // frames in segments of 100 give 2 + 1 = 3.
  return frames / segment + (frames % segment != 0 ? 1 : 0);
}

std::uint32_t stream_data_length(std::uint64_t frames, std::uint32_t sampling_rate, bool stereo) {
  // 48000 Hz stereo gives 512 * 2 * 2 = 2048 bytes per frame.
  const std::uint64_t per_frame =
      std::uint64_t{512} * (sampling_rate / kBaseSamplingRate) * (stereo ? 2 : 1);
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(frames, per_frame, &bytes) ||
      bytes > std::numeric_limits<std::uint32_t>::max()) {
    // Real lengths are multiples of 512, so none equals this marker. At 512 bytes per frame,
    // 8388607 frames still fit and 8388608 do not.
    return kUnknownDataLength;
  }
  return static_cast<std::uint32_t>(bytes);
}

StreamCursor::StreamCursor(std::uint64_t start, std::uint64_t segment, std::uint64_t end)
    : position_(start),
      remaining_(segment == 0 || start > end ? 0 : stream_segment_count(end - start, segment)),
      segment_(segment),
      end_(end) {
  // The initialisers run before this check, so the one for remaining_ has its own guard against
  // dividing by zero and a wrapping subtraction.
  if (segment == 0 || start > end) internal_error("stream cursor out of its feature");
}

std::optional<FrameRange> StreamCursor::next_range() const {
  if (remaining_ == 0) return std::nullopt;
  // With more than one segment left, position + segment lies below end.
  return FrameRange{position_, remaining_ == 1 ? end_ : position_ + segment_};
}

void StreamCursor::advance() {
  if (remaining_ == 0) return;
  // The last step may go past end_, here to 300, and a saturated segment would wrap without the
  // saturating add. next_range no longer uses the position by then.
  position_ = saturating_add(position_, segment_);
  --remaining_;
}

}  // namespace quorlith

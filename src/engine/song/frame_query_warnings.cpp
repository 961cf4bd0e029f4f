/*
 * Compares a query's sampling rate and array lengths with what decoding expects and logs each
 * difference. Both length checks share one helper, and control returns to the caller whatever is
 * found.
 */
#include "engine/song/frame_query_warnings.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log.h"
#include "engine/song/song_interpretation.h"

namespace quorlith {
namespace {

void warn_length_mismatch(const char* field, std::size_t length, const FrameAudioQuery& query) {
  // This total saturates instead of throwing, unlike checked_frame_count, so oversized lengths
  // still end in a warning.
  const std::uint64_t total = total_frame_length(query.phonemes);
  // The message is built only after both tests, so a match or a disabled level costs no string
  // work.
  if (length == total || !log::enabled(log::Level::Warn)) return;
  log::warn(kSongValidateLogTarget, std::string("length of `") + field +
                                        "` should equal the total frame length: expected " +
                                        std::to_string(total) + ", got " + std::to_string(length) +
                                        ". the inference will fail");
}

}  // namespace

void warn_if_non_default_sampling_rate(const FrameAudioQuery& query) {
  if (query.output_sampling_rate.get() == kBaseSamplingRate) return;
  log::warn(kSongValidateLogTarget, "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`");
}

void warn_f0_length_mismatch(const FrameAudioQuery& query) {
  warn_length_mismatch("f0", query.f0.size(), query);
}

void warn_volume_length_mismatch(const FrameAudioQuery& query) {
  warn_length_mismatch("volume", query.volume.size(), query);
}

}  // namespace quorlith

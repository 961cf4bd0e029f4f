/*
 * Prepares a stream over a computed audio feature and renders its segments. stream_parts pairs the
 * WAV header with a cursor over the remaining frames, and each segment's range is checked against
 * the feature before rendering.
 */
#include "synthesis_stream.h"

#include <algorithm>

#include "segment_render.h"

namespace quorlith {

Result<StreamItem> SegmentRender::operator()() const {
  return render_stream_segment(synthesizer, audio_feature, range);
}

Result<StreamItem> render_stream_segment(const SharedSynthesizer& synthesizer,
                                         const SharedAudioFeature& audio_feature,
                                         FrameRange range) {
  return render(*synthesizer, *audio_feature, check_audio_feature_range(*audio_feature, range));
}

Result<WavHeader> stream_header(std::uint32_t data_length, const PcmOptions& options) {
  const bool unknown = data_length == kUnknownDataLength;
  QL_TRY_ASSIGN(WavHeader header,
                write_wav_header(unknown ? 0 : data_length, options.output_sampling_rate,
                                 options.output_stereo));
  if (unknown) {
    // Bytes 4 and 40 hold the RIFF and data sizes; all ones, 4294967295, marks the length as
    // unknown. The header is first written for length 0.
    for (std::size_t at : {std::size_t{4}, std::size_t{40}}) {
      std::fill_n(header.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFF});
    }
  }
  return header;
}

Result<StreamParts> stream_parts(SharedAudioFeature audio_feature, StreamFrames frames) {
  const std::uint64_t end = audio_feature->frame_length();
  // A start equal to the end is allowed and leaves no frames. With start 100 and end 250, the
  // header covers 150 frames.
  if (frames.start > end) internal_error("stream start past the end of its feature");
  const PcmOptions& options = audio_feature->pcm_options();
  QL_TRY_ASSIGN(WavHeader header,
                stream_header(stream_data_length(end - frames.start, options.output_sampling_rate,
                                                 options.output_stereo),
                              options));
  return StreamParts{std::move(audio_feature), StreamCursor(frames.start, frames.segment, end),
                     header};
}

}  // namespace quorlith

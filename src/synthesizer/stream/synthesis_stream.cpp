#include "synthesizer/stream/synthesis_stream.h"

#include <algorithm>

#include "base/debug_text.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {

std::string debug_stream_state(const SynthesizerShared& synthesizer,
                               const AudioFeature& audio_feature, const StreamCursor& cursor,
                               const std::optional<WavHeader>& header, bool pending) {
  std::string header_text = "None";
  if (header) {
    header_text = "Some([";
    for (std::size_t i = 0; i < header->size(); ++i) {
      if (i > 0) header_text += ", ";
      header_text += std::to_string((*header)[i]);
    }
    header_text += "])";
  }
  const std::string cursor_text = DebugStruct("StreamCursor")
                                      .field("position", debug_text(cursor.position()))
                                      .field("remaining", debug_text(cursor.remaining()))
                                      .field("segment", debug_text(cursor.segment()))
                                      .finish();
  return DebugStruct("SynthesisStreamInner")
      .field("synthesizer", debug_text(synthesizer))
      .field("audio_feature", debug_text(audio_feature))
      .field("cursor", cursor_text)
      .field("header", header_text)
      .field("pending_pcm", pending ? "Some(_)" : "None")
      .finish();
}

Result<StreamItem> SegmentRender::operator()() const {
  return render_stream_segment(synthesizer, audio_feature, range);
}

Result<StreamItem> render_stream_segment(
    const std::shared_ptr<const SynthesizerShared>& synthesizer,
    const SharedAudioFeature& audio_feature, FrameRange range) {
  return render(*synthesizer, *audio_feature, check_audio_feature_range(*audio_feature, range));
}

Result<WavHeader> stream_header(std::uint32_t data_length, const PcmOptions& options) {
  const bool unknown = data_length == kUnknownDataLength;
  QL_TRY_ASSIGN(WavHeader header,
                write_wav_header(unknown ? 0 : data_length, options.output_sampling_rate,
                                 options.output_stereo));
  if (unknown) {
    for (std::size_t at : {std::size_t{4}, std::size_t{40}}) {
      std::fill_n(header.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFF});
    }
  }
  return header;
}

Result<StreamParts> stream_parts(SharedAudioFeature audio_feature, StreamFrames frames) {
  const std::uint64_t end = audio_feature->frame_length();
  if (frames.start > end) internal_error("stream start past the end of its feature");
  const PcmOptions& options = audio_feature->pcm_options();
  QL_TRY_ASSIGN(WavHeader header,
                stream_header(stream_data_length(end - frames.start, options.output_sampling_rate,
                                                 options.output_stereo),
                              options));
  return StreamParts{std::move(audio_feature), StreamCursor(frames.start, frames.segment, end),
                     header};
}

Result<StreamParts> prepare_synthesis_stream(const SynthesizerShared& synthesizer,
                                             const AudioQuery& query, StyleId style_id,
                                             double start_offset, double segment_length,
                                             bool enable_interrogative_upspeak) {
  const std::uint64_t frames = query_frame_length(query, enable_interrogative_upspeak);
  const auto stream_frames = to_stream_frames(start_offset, segment_length, frames);
  if (!stream_frames) internal_error(stream_frames.error().message().c_str());
  QL_TRY_ASSIGN(AudioFeature feature,
                precompute_render(synthesizer, query, style_id, enable_interrogative_upspeak));
  return stream_parts(into_shared_audio_feature(std::move(feature)), *stream_frames);
}

}  // namespace quorlith

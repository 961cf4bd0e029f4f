/*
 * Builds the parts of a segmented audio stream and renders its segments on request. Preparation
 * checks the frames, precomputes the whole feature, and derives the header and the cursor from
 * that feature's real length; no segment is rendered yet. Later the stream object in the header
 * hands each range to render_stream_segment. The header announces the full length up front, so it
 * and the cursor must cover the same frames.
 */
#include "synthesizer/stream/synthesis_stream.h"

#include <algorithm>

#include "base/debug_text.h"
#include "synthesizer/stream/audio_feature_precompute.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

std::string debug_stream_state(const SynthesizerShared& synthesizer,
                               const AudioFeature& audio_feature, const StreamCursor& cursor,
                               const std::optional<WavHeader>& header, bool pending) {
  // The header's bytes are listed as decimal numbers; a header already taken shows as None.
  std::string header_text = "None";
  if (header) {
    header_text = "Some([";
    for (std::size_t i = 0; i < header->size(); ++i) {
      if (i > 0) header_text += ", ";
      header_text += std::to_string((*header)[i]);
    }
    header_text += "])";
  }
  // The cursor's end is not part of the text. Its fields are formatted first because the outer
  // struct takes them as one ready string.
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

template <class Flavour>
InFlavour<Flavour, Result<StreamItem>> render_stream_segment(SegmentRender segment) {
  // The check reads the feature through segment, so it has to come before the moves in the next
  // statement. render itself relies on a range inside the feature.
  const FrameRange range = check_audio_feature_range(*segment.audio_feature, segment.range);
  return render<Flavour>(std::move(segment.synthesizer), std::move(segment.audio_feature), range);
}

// A WAV header stores two sizes: the RIFF size at byte 4, which is the data length plus 36, and
// the data size at byte 40.
Result<WavHeader> stream_header(std::uint32_t data_length, const PcmOptions& options) {
  const bool unknown = data_length == kUnknownDataLength;
  // The marker plus 36 would not fit the 32-bit RIFF size, so an unknown length is written as 0
  // first and both fields are overwritten afterwards.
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
  // Without this, end - frames.start below would wrap to a huge length. The feature's own length
  // counts here, not frames.end.
  if (frames.start > end) internal_error("stream start past the end of its feature");
  const PcmOptions& options = audio_feature->pcm_options();
  // Only the frames from the start on are announced: 250 frames from 50 at 24000 Hz mono give 200
  // * 512 = 102400 bytes. A rate the header cannot express fails here, before any segment is
  // rendered.
  QL_TRY_ASSIGN(WavHeader header,
                stream_header(stream_data_length(end - frames.start, options.output_sampling_rate,
                                                 options.output_stereo),
                              options));
  // options refers into the feature, so the header is finished before the feature is moved away.
  return StreamParts{std::move(audio_feature), StreamCursor(frames.start, frames.segment, end),
                     header};
}

template <class Flavour>
InFlavour<Flavour, Result<StreamParts>> prepare_synthesis_stream(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    StreamFrames frames, bool enable_interrogative_upspeak) {
  // Called for its check alone; the returned copy is not needed. Running it first keeps bad frames
  // from costing a model run.
  checked_stream_frames(frames);
  // frames.end goes along as the expected frame count, which ties the feature to the length the
  // start offset was checked against.
  return Flavour::and_then(
      precompute_render<Flavour>(std::move(synthesizer), std::move(query), style_id,
                                 enable_interrogative_upspeak, frames.end),
      [frames](AudioFeature feature) {
        return stream_parts(into_shared_audio_feature(std::move(feature)), frames);
      });
}

template <class Flavour>
InFlavour<Flavour, Result<SynthesisStream<Flavour>>> create_synthesis_stream(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    StreamFrames frames, bool enable_interrogative_upspeak) {
  // The synthesizer is copied for both steps: preparation uses one reference, and the finished
  // stream keeps the other for its later renders.
  return Flavour::and_then(
      prepare_synthesis_stream<Flavour>(synthesizer, std::move(query), style_id, frames,
                                        enable_interrogative_upspeak),
      [synthesizer](StreamParts parts) -> Result<SynthesisStream<Flavour>> {
        // The new stream starts with its header pending and no render in flight.
        return SynthesisStream<Flavour>(
            make_synthesis_stream_inner<Flavour>(synthesizer, std::move(parts)));
      });
}

// SynthesisStream is defined in the header, but these functions are not, so a new flavour must be
// added below before it links.
#define QL_INSTANTIATE(Flavour)                                                                   \
  template InFlavour<Flavour, Result<StreamItem>> render_stream_segment<Flavour>(SegmentRender);  \
  template InFlavour<Flavour, Result<StreamParts>> prepare_synthesis_stream<Flavour>(             \
      std::shared_ptr<const SynthesizerShared>, AudioQuery, StyleId, StreamFrames, bool);         \
  template InFlavour<Flavour, Result<SynthesisStream<Flavour>>> create_synthesis_stream<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, AudioQuery, StyleId, StreamFrames, bool);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<StreamParts> prepare_synthesis_stream(const SynthesizerShared& synthesizer,
                                             const AudioQuery& query, StyleId style_id,
                                             StreamFrames frames,
                                             bool enable_interrogative_upspeak) {
  // StreamParts holds the feature but no reference to the synthesizer, so the borrowed pointer
  // need not outlive this call. The query is copied because the preparation consumes it.
  return prepare_synthesis_stream<SingleTasked>(borrowed(synthesizer), query, style_id, frames,
                                                enable_interrogative_upspeak);
}

}  // namespace quorlith

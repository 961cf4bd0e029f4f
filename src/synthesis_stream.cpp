#include "synthesis_stream.h"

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

Result<std::optional<StreamItem>> SynthesisStream::next() {
  if (inner_.is_cleared()) return std::optional<StreamItem>();
  if (auto header = inner_.take_header()) return std::optional<StreamItem>(std::move(*header));
  auto& pending = inner_.pending_or_start(
      [](const SegmentRender& job) { return asyncs::SingleTasked::run(job); });
  QL_TRY_ASSIGN(StreamItem pcm, inner_.finish_segment(std::move(pending)));
  return std::optional<StreamItem>(std::move(pcm));
}

}  // namespace quorlith

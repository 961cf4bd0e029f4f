#pragma once

// A stream of one query's audio: first a WAV header announcing the length of all
// the audio still to come, then the PCM of consecutive segments, each rendered when
// it is asked for. The stream holds its own references to the synthesizer's shared
// record and to the feature, so it outlives the synthesizer's wrapper, and the
// models it needs stay loaded until it is cleared or dropped.
//
//   SynthesisStream stream = *make_synthesis_stream(shared, query, style, 0.0, 0.3, true);
//   while (auto item = stream.next()) {          // Result<std::optional<bytes>>
//     if (!item->has_value()) break;             // the end
//     play(**item);                              // the header first, then PCM
//   }
//
// A failed segment keeps the cursor: asking again renders the same segment again.
// One caller at a time; the stream has no lock of its own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "audio_feature.h"
#include "engine/talk/audio_query.h"
#include "frame_range.h"
#include "result.h"
#include "stream_frames.h"
#include "synthesizer_shared.h"

namespace quorlith {

using SharedSynthesizer = std::shared_ptr<const SynthesizerShared>;
using StreamItem = std::vector<std::uint8_t>;

// The render of one segment, with its own references, so that it can outlive the
// request that started it (a worker-pool render whose awaiter went away).
struct SegmentRender {
  SharedSynthesizer synthesizer;
  SharedAudioFeature audio_feature;
  FrameRange range;

  Result<StreamItem> operator()() const;
};

// The stream state of one flavour; `Pending` is what the flavour's `run` gives for
// a SegmentRender (the result itself when it runs inline, a task on the pool).
template <class Pending>
class SynthesisStreamInner {
 public:
  SynthesisStreamInner(SharedSynthesizer synthesizer, SharedAudioFeature audio_feature,
                       StreamCursor cursor, std::array<std::uint8_t, 44> header)
      : state_(State{std::move(synthesizer), std::move(audio_feature), cursor, header, {}}) {}

  bool is_cleared() const { return !state_.has_value(); }
  // Segments not yet delivered, plus one while the header is pending; 0 once
  // cleared. A segment in flight still counts.
  std::uint64_t length_hint() const {
    if (!state_) return 0;
    return state_->cursor.remaining() + (state_->header ? 1 : 0);
  }
  // Drops everything, a pending render included; the stream then reports its end.
  void clear() { state_.reset(); }

  // The header, once; afterwards nothing.
  std::optional<StreamItem> take_header() {
    if (!state_ || !state_->header) return std::nullopt;
    StreamItem header(state_->header->begin(), state_->header->end());
    state_->header.reset();
    clear_when_done();
    return header;
  }

  // The render in flight, started with `start(SegmentRender)` when there is none.
  // Only after take_header gave nothing, on a stream that is not cleared.
  template <class Start>
  Pending& pending_or_start(Start&& start) {
    if (!state_ || state_->header) internal_error("no segment to render");
    if (!state_->pending_pcm) {
      const auto range = state_->cursor.next_range();
      if (!range) internal_error("no segment to render");
      state_->pending_pcm.emplace(std::forward<Start>(start)(
          SegmentRender{state_->synthesizer, state_->audio_feature, *range}));
    }
    return *state_->pending_pcm;
  }

  // Ends the render in flight with its outcome: on success the cursor moves on,
  // on failure it stays, so that the next request renders the segment again.
  Result<StreamItem> finish_segment(Result<StreamItem> outcome) {
    if (!state_) internal_error("no segment in flight");
    state_->pending_pcm.reset();
    if (outcome) {
      state_->cursor.advance();
      clear_when_done();
    }
    return outcome;
  }

 private:
  struct State {
    SharedSynthesizer synthesizer;
    SharedAudioFeature audio_feature;
    StreamCursor cursor;
    std::optional<std::array<std::uint8_t, 44>> header;
    std::optional<Pending> pending_pcm;
  };

  void clear_when_done() {
    if (state_ && !state_->header && state_->cursor.remaining() == 0) clear();
  }

  std::optional<State> state_;
};

template <class Flavour>
using SynthesisStreamInnerOf =
    SynthesisStreamInner<decltype(Flavour::run(std::declval<SegmentRender>()))>;

// The stream of the blocking flavour: each request drives its segment to the end
// on the calling thread.
class SynthesisStream {
 public:
  explicit SynthesisStream(SynthesisStreamInnerOf<asyncs::SingleTasked> inner)
      : inner_(std::move(inner)) {}

  // The next item, or nothing at the end.
  Result<std::optional<StreamItem>> next();
  std::uint64_t length_hint() const { return inner_.length_hint(); }
  void clear() { inner_.clear(); }

 private:
  SynthesisStreamInnerOf<asyncs::SingleTasked> inner_;
};

// Checks the range and renders it.
Result<StreamItem> render_stream_segment(const SharedSynthesizer& synthesizer,
                                         const SharedAudioFeature& audio_feature, FrameRange range);

// The parts of a new stream: the precomputed feature (its errors are the caller's),
// the cursor from `start_offset` and `segment_length` (seconds; the caller has
// checked them with to_stream_frames, so a failure here is an internal error), and
// the header for the audio from the start to the end.
struct StreamParts {
  SharedAudioFeature audio_feature;
  StreamCursor cursor;
  std::array<std::uint8_t, 44> header;
};
Result<StreamParts> prepare_synthesis_stream(const SynthesizerShared& synthesizer,
                                             const AudioQuery& query, StyleId style_id,
                                             double start_offset, double segment_length,
                                             bool enable_interrogative_upspeak);

template <class Flavour>
Result<SynthesisStreamInnerOf<Flavour>> make_synthesis_stream_inner(
    SharedSynthesizer synthesizer, const AudioQuery& query, StyleId style_id, double start_offset,
    double segment_length, bool enable_interrogative_upspeak) {
  QL_TRY_ASSIGN(StreamParts parts,
                prepare_synthesis_stream(*synthesizer, query, style_id, start_offset,
                                         segment_length, enable_interrogative_upspeak));
  return SynthesisStreamInnerOf<Flavour>(std::move(synthesizer), std::move(parts.audio_feature),
                                         parts.cursor, parts.header);
}

}  // namespace quorlith

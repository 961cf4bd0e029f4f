#pragma once

// A stream of one query's audio: first a WAV header announcing the length of all
// the audio still to come, then the PCM of consecutive segments, each rendered when
// it is asked for. The stream holds its own references to the synthesizer's shared
// record and to the feature, so it outlives the synthesizer's wrapper, and the
// models it needs stay loaded until it is cleared or dropped.
//
//   QL_TRY_ASSIGN(auto frames, to_stream_frames(0.0, 0.3, query_frame_length(query, true)));
//   QL_TRY_ASSIGN(auto stream, create_synthesis_stream<SingleTasked>(shared, query, style,
//                                                                    frames, true));
//   for (;;) {
//     QL_TRY_ASSIGN(auto item, stream.next());   // std::optional<bytes>
//     if (!item) break;                          // the end
//     play(*item);                               // the header first, then PCM
//   }
//
// A failed segment keeps the cursor: asking again renders the same segment again.
// One caller at a time; the stream has no lock of its own. In the worker-pool flavour a
// segment's render is a chain of pool steps (segment_render.h) that no thread waits on.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "engine/wav.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/stream/audio_feature.h"
#include "synthesizer/stream/frame_range.h"
#include "synthesizer/stream/stream_frames.h"

namespace quorlith {

using StreamItem = std::vector<std::uint8_t>;

// The render of one segment, with its own references, so that it can outlive the
// request that started it (a worker-pool render whose awaiter went away).
struct SegmentRender {
  std::shared_ptr<const SynthesizerShared> synthesizer;
  SharedAudioFeature audio_feature;
  FrameRange range;
};

// Checks the range and renders it, in an execution flavour.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<StreamItem>> render_stream_segment(SegmentRender segment);

// The debug text of a stream state that is still there.
std::string debug_stream_state(const SynthesizerShared& synthesizer,
                               const AudioFeature& audio_feature, const StreamCursor& cursor,
                               const std::optional<WavHeader>& header, bool pending);

// The stream state of one flavour; `Pending` is what render_stream_segment gives in the
// flavour (the result itself when it runs inline, a task on the pool).
template <class Pending>
class SynthesisStreamInner {
 public:
  SynthesisStreamInner(std::shared_ptr<const SynthesizerShared> synthesizer,
                       SharedAudioFeature audio_feature, StreamCursor cursor, WavHeader header)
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

  // `SynthesisStreamInner { synthesizer: …, audio_feature: …, cursor: StreamCursor { … },
  // header: Some([82, 73, …]), pending_pcm: None }`; `None` once cleared. A render in
  // flight shows as `Some(_)`.
  friend std::string debug_text(const SynthesisStreamInner& inner) {
    if (!inner.state_) return "None";
    const State& state = *inner.state_;
    return debug_stream_state(*state.synthesizer, *state.audio_feature, state.cursor, state.header,
                              state.pending_pcm.has_value());
  }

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

  // Forgets the render in flight (it threw); the segment is started again next time.
  void drop_pending() {
    if (state_) state_->pending_pcm.reset();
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
    std::shared_ptr<const SynthesizerShared> synthesizer;
    SharedAudioFeature audio_feature;
    StreamCursor cursor;
    std::optional<WavHeader> header;
    std::optional<Pending> pending_pcm;
  };

  void clear_when_done() {
    if (state_ && !state_->header && state_->cursor.remaining() == 0) clear();
  }

  std::optional<State> state_;
};

template <class Flavour>
using SynthesisStreamInnerOf = SynthesisStreamInner<asyncs::InFlavour<Flavour, Result<StreamItem>>>;

using StreamNext = Result<std::optional<StreamItem>>;

// The stream of one flavour. Blocking: `next` drives each segment to its end on the
// calling thread. Worker pool: `poll_next` starts the segment's render on the pool,
// wakes at once and gives nothing (a poll that starts a segment never ends it), then
// polls the render; a render whose awaiter went away stays pending, and the next poll
// goes on with it instead of starting the segment again.
template <class Flavour>
class SynthesisStream {
 public:
  explicit SynthesisStream(SynthesisStreamInnerOf<Flavour> inner) : inner_(std::move(inner)) {}

  // The next item, or nothing at the end.
  StreamNext next() requires std::is_same_v<Flavour, asyncs::SingleTasked> {
    if (inner_.is_cleared()) return std::optional<StreamItem>();
    if (auto header = inner_.take_header()) return std::optional<StreamItem>(std::move(*header));
    auto& pending = inner_.pending_or_start([](SegmentRender segment) {
      return render_stream_segment<asyncs::SingleTasked>(std::move(segment));
    });
    QL_TRY_ASSIGN(StreamItem pcm, inner_.finish_segment(std::move(pending)));
    return std::optional<StreamItem>(std::move(pcm));
  }

  // The next item once it is ready; until then nothing, and `wake` is called (from
  // any thread) when polling again can make progress.
  std::optional<StreamNext> poll_next(
      std::function<void()> wake) requires std::is_same_v<Flavour, asyncs::BlockingThreadPool> {
    if (inner_.is_cleared()) return StreamNext(std::optional<StreamItem>());
    if (auto header = inner_.take_header()) {
      return StreamNext(std::optional<StreamItem>(std::move(*header)));
    }
    bool started = false;
    auto& pending = inner_.pending_or_start([&started](SegmentRender segment) {
      started = true;
      return render_stream_segment<asyncs::BlockingThreadPool>(std::move(segment));
    });
    if (started) {
      // A render just started is polled from the next poll on, whatever its pace.
      wake();
      return std::nullopt;
    }
    std::optional<Result<StreamItem>> outcome;
    try {
      outcome = pending.poll(std::move(wake));
    } catch (...) {
      inner_.drop_pending();  // the task is spent
      throw;
    }
    if (!outcome) return std::nullopt;
    auto finished = inner_.finish_segment(std::move(*outcome));
    if (!finished) return StreamNext(std::move(finished).error());
    return StreamNext(std::optional<StreamItem>(std::move(*finished)));
  }

  std::uint64_t length_hint() const { return inner_.length_hint(); }
  void clear() { inner_.clear(); }
  friend std::string debug_text(const SynthesisStream& stream) { return debug_text(stream.inner_); }

 private:
  SynthesisStreamInnerOf<Flavour> inner_;
};

// The header of a stream: 44 bytes announcing `data_length` bytes (the
// kUnknownDataLength of a stream too long for the field announces an unknown length
// in both size fields). InvalidQuery when the rate's byte rate does not fit 32 bits.
Result<WavHeader> stream_header(std::uint32_t data_length, const PcmOptions& options);

// The parts of a new stream over a feature, from `frames.start` to the feature's end in
// segments of `frames.segment`.
struct StreamParts {
  SharedAudioFeature audio_feature;
  StreamCursor cursor;
  WavHeader header;
};
Result<StreamParts> stream_parts(SharedAudioFeature audio_feature, StreamFrames frames);

template <class Flavour>
SynthesisStreamInnerOf<Flavour> make_synthesis_stream_inner(
    std::shared_ptr<const SynthesizerShared> synthesizer, StreamParts parts) {
  return SynthesisStreamInnerOf<Flavour>(std::move(synthesizer), std::move(parts.audio_feature),
                                         parts.cursor, parts.header);
}

// The parts of a stream of a query: its feature is precomputed (precompute_render's
// errors) with the frame count of `frames` as the expected one.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<StreamParts>> prepare_synthesis_stream(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    StreamFrames frames, bool enable_interrogative_upspeak);

// The stream itself, in an execution flavour.
template <class Flavour>
asyncs::InFlavour<Flavour, Result<SynthesisStream<Flavour>>> create_synthesis_stream(
    std::shared_ptr<const SynthesizerShared> synthesizer, AudioQuery query, StyleId style_id,
    StreamFrames frames, bool enable_interrogative_upspeak);

Result<StreamParts> prepare_synthesis_stream(const SynthesizerShared& synthesizer,
                                             const AudioQuery& query, StyleId style_id,
                                             StreamFrames frames,
                                             bool enable_interrogative_upspeak);

}  // namespace quorlith

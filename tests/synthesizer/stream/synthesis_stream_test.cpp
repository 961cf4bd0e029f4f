// Streams over audio features: the header, the segments and their sizes, the
// length hint, clearing, and a failed segment that is rendered again.

#include "synthesizer/stream/synthesis_stream.h"

#include <gtest/gtest.h>

#include <future>

#include "support/wav_fields.h"
#include "synthesizer/stream/segment_render.h"
#include "synthesizer/stream_models.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using stream_testing::load_streaming;
using stream_testing::new_synthesizer;
using stream_testing::streaming_model_id;
using testing::u32_at;

SharedAudioFeature feature_of(std::uint64_t frames, PcmOptions options = {}) {
  // As many context rows as a real feature has: 14 before the frames and 14 after them.
  const std::size_t rows = frames + 28;
  std::vector<float> values(rows * AudioFeature::kColumns);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The division and remainder run left to right, so all columns of a row share one value below
    // 0.5, exact in a float. Neighbouring rows differ, which exposes a segment taken from the
    // wrong place.
    values[i] = static_cast<float>(i / AudioFeature::kColumns % 512) / 1024.0f;
  }
  return into_shared_audio_feature(AudioFeature(std::move(values), StyleId{2}, options));
}

template <class Flavour = asyncs::SingleTasked>
SynthesisStream<Flavour> stream_of(const std::shared_ptr<const SynthesizerShared>& synthesizer,
                                   SharedAudioFeature feature, StreamFrames frames) {
  auto parts = stream_parts(std::move(feature), frames);
  // The ASSERT macros work only in functions returning void, so this helper throws, and the test
  // framework reports the exception as a failure.
  if (!parts) throw std::runtime_error(parts.error().message());
  return SynthesisStream<Flavour>(
      make_synthesis_stream_inner<Flavour>(synthesizer, std::move(*parts)));
}

// Polls until the item is ready, waiting for each wake-up.
StreamNext poll_until_ready(SynthesisStream<asyncs::BlockingThreadPool>& stream) {
  for (;;) {
    // A promise can be set only once, so each round needs a new one. It is shared with the
    // callback, which may still hold it after this round has ended.
    auto woken = std::make_shared<std::promise<void>>();
    auto ready = stream.poll_next([woken] { woken->set_value(); });
    if (ready) return std::move(*ready);
    // Being woken only means that polling again is worthwhile. The item itself comes from the next
    // poll.
    woken->get_future().wait();
  }
}

// What a stream gave until its end. There is one hint more than items, since the request that
// finds the end is preceded by a hint too.
struct Drained {
  std::vector<StreamItem> items;
  std::vector<std::uint64_t> hints;  // before each request, and after the last
};
Drained drain(SynthesisStream<asyncs::SingleTasked>& stream) {
  Drained out;
  for (;;) {
    out.hints.push_back(stream.length_hint());
    auto item = stream.next();
    // An error ends the draining with an exception, so a returned Drained always stands for a
    // stream that reached its end.
    if (!item) throw std::runtime_error(item.error().message());
    if (!item->has_value()) break;
    out.items.push_back(std::move(**item));
  }
  return out;
}

TEST(SynthesisStream, HundredFrames) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const SharedAudioFeature feature = feature_of(100);
  auto stream = stream_of(synthesizer, feature, {0, 28});
  const Drained drained = drain(stream);

  std::vector<std::size_t> sizes;
  for (const auto& item : drained.items) sizes.push_back(item.size());
  // A full segment is 28 * 512 = 14336 bytes, and the last has 16 frames, 8192 bytes.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{44, 14336, 14336, 14336, 8192}));
  // The hint counts the header as an item: 1 + 4 segments at first, and 0 once all are given out.
  EXPECT_EQ(drained.hints, (std::vector<std::uint64_t>{5, 4, 3, 2, 1, 0}));
  const StreamItem& header = drained.items[0];
  EXPECT_EQ(u32_at(header, 40), 51200u);
  // The size at offset 4 covers what follows its own field: the 51200 data bytes and the remaining
  // 36 of the header.
  EXPECT_EQ(u32_at(header, 4), 51236u);

  StreamItem joined;
  // Starts at 1 to leave the header out.
  for (std::size_t i = 1; i < drained.items.size(); ++i) {
    joined.insert(joined.end(), drained.items[i].begin(), drained.items[i].end());
  }
  EXPECT_EQ(joined, *render(*synthesizer, *feature, whole_range(*feature)));
  // Ended for good.
  EXPECT_FALSE(stream.next()->has_value());
  EXPECT_EQ(stream.length_hint(), 0u);
}

TEST(SynthesisStream, StartAndSegmentLengths) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // At 48000 Hz stereo a frame takes 4 * 512 = 2048 bytes.
  const PcmOptions options{1.0f, 48000, true};
  const SharedAudioFeature feature = feature_of(50, options);
  // 40 frames from frame 10 split into 17, 17 and 6. The largest possible segment must give one
  // clipped piece and not overflow. The first case names the vector type because plain braces
  // would make a list of the two numbers 50 and 1 instead of fifty ones.
  const struct {
    StreamFrames frames;
    std::vector<std::size_t> frames_per_item;
  } cases[] = {
      {{0, 1}, std::vector<std::size_t>(50, 1)},
      {{10, 17}, {17, 17, 6}},
      {{49, 28}, {1}},
      {{0, 50}, {50}},
      {{0, ~std::uint64_t{0}}, {50}},
      {{50, 28}, {}},
  };
  for (const auto& c : cases) {
    auto stream = stream_of(synthesizer, feature, c.frames);
    const Drained drained = drain(stream);
    // Asserted, as the loop below indexes the items by the expected count.
    ASSERT_EQ(drained.items.size(), c.frames_per_item.size() + 1) << c.frames.start;
    // The announced length is that of the streamed part and not of the whole feature: from frame
    // 10 it is 40 * 2048 = 81920.
    EXPECT_EQ(u32_at(drained.items[0], 40), (50 - c.frames.start) * 2048);
    StreamItem joined;
    for (std::size_t i = 0; i < c.frames_per_item.size(); ++i) {
      EXPECT_EQ(drained.items[i + 1].size(), c.frames_per_item[i] * 2048);
      joined.insert(joined.end(), drained.items[i + 1].begin(), drained.items[i + 1].end());
    }
    EXPECT_EQ(joined, *render(*synthesizer, *feature, {c.frames.start, 50}));
  }
}

TEST(SynthesisStream, AtTheEndOnlyTheHeader) {
  auto synthesizer = new_synthesizer();
  // No model is loaded, which shows that neither building the stream nor giving its header needs
  // one.
  auto stream = stream_of(synthesizer, feature_of(100), {100, 28});
  EXPECT_EQ(stream.length_hint(), 1u);
  const Drained drained = drain(stream);
  ASSERT_EQ(drained.items.size(), 1u);
  EXPECT_EQ(u32_at(drained.items[0], 40), 0u);
  // An empty data chunk leaves just the 36 header bytes after the size field.
  EXPECT_EQ(u32_at(drained.items[0], 4), 36u);
}

TEST(SynthesisStream, FailedSegmentIsRenderedAgain) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const SharedAudioFeature feature = feature_of(100);
  auto reference = stream_of(synthesizer, feature, {0, 28});
  const Drained expected = drain(reference);

  auto stream = stream_of(synthesizer, feature, {0, 28});
  std::vector<StreamItem> items;
  // Takes the header and two segments, so two segments remain.
  for (int i = 0; i < 3; ++i) items.push_back(std::move(**stream.next()));
  EXPECT_EQ(stream.length_hint(), 2u);

  ASSERT_TRUE(synthesizer->status.remove_loaded_model(streaming_model_id(1)));
  // Two attempts show that a failure neither moves the cursor nor ends the stream: the second
  // gives the same error and leaves the same hint.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto failed = stream.next();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::StyleNotFound);
    EXPECT_EQ(stream.length_hint(), 2u);
  }
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const Drained rest = drain(stream);
  items.insert(items.end(), rest.items.begin(), rest.items.end());
  // The items from before and after the failure match an undisturbed stream, so no segment was
  // skipped or given twice.
  EXPECT_EQ(items, expected.items);
}

TEST(SynthesisStream, Clear) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  SharedAudioFeature feature = feature_of(100);
  auto stream = stream_of(synthesizer, feature, {0, 28});
  ASSERT_TRUE(stream.next());
  ASSERT_TRUE(stream.next());
  // One reference is the test's own and the other is the stream's.
  EXPECT_EQ(feature.use_count(), 2);
  stream.clear();
  EXPECT_EQ(stream.length_hint(), 0u);
  // A cleared stream reports its end, not an error, although three segments had not been rendered.
  EXPECT_FALSE(stream.next()->has_value());
  // The stream let go of its references.
  EXPECT_EQ(feature.use_count(), 1);
  // Only the test's reference is left, so clearing also releases the synthesizer and with it the
  // models it keeps alive.
  EXPECT_EQ(synthesizer.use_count(), 1);
}

TEST(SynthesisStream, HoldsItsSynthesizer) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  auto stream = stream_of(synthesizer, feature_of(30), {0, 28});
  // The stream must own a share of the synthesizer, since the two segments of these 30 frames are
  // rendered after this.
  synthesizer.reset();  // the wrapper's reference goes away
  const Drained drained = drain(stream);
  EXPECT_EQ(drained.items.size(), 3u);
}

TEST(SynthesisStream, WorkerPoolFlavour) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  const SharedAudioFeature feature = feature_of(100);
  auto reference = stream_of(synthesizer, feature, {0, 28});
  // The single-tasked stream serves as the reference for the pool's output.
  const Drained expected = drain(reference);

  auto stream = stream_of<asyncs::BlockingThreadPool>(synthesizer, feature, {0, 28});
  std::vector<StreamItem> items;
  // The first poll of a segment starts its render; an awaiter that goes away leaves
  // it pending, and a later poll picks it up.
  ASSERT_TRUE(stream.poll_next([] {}));  // the header, at once
  // The worker may finish before this poll returns, so both outcomes are allowed. An item that is
  // ready has to be kept, because the stream will not give it again. The three dereferences go
  // through the poll's optional, the result and the end-of-stream optional.
  if (auto early = stream.poll_next([] {})) {
    ASSERT_TRUE(*early);
    items.push_back(std::move(***early));
  }
  for (;;) {
    auto item = poll_until_ready(stream);
    ASSERT_TRUE(item) << item.error().message();
    if (!item->has_value()) break;
    items.push_back(std::move(**item));
  }
  ASSERT_EQ(items.size(), 4u);
  // The header was taken by the first poll and is not in items, so the comparison skips it.
  EXPECT_EQ(items, std::vector<StreamItem>(expected.items.begin() + 1, expected.items.end()));

  // A failed segment on the pool keeps the cursor as well.
  auto again = stream_of<asyncs::BlockingThreadPool>(synthesizer, feature, {0, 28});
  // Takes the header only. The model is removed before the first segment is polled, so that render
  // is certain to fail.
  ASSERT_TRUE(poll_until_ready(again));
  ASSERT_TRUE(synthesizer->status.remove_loaded_model(streaming_model_id(1)));
  const auto failed = poll_until_ready(again);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::StyleNotFound);
  // All four segments are still to come after the failure.
  EXPECT_EQ(again.length_hint(), 4u);
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // The failed render is not kept as the answer: this poll starts a new one for the same segment.
  const auto retried = poll_until_ready(again);
  ASSERT_TRUE(retried);
  EXPECT_EQ(**retried, expected.items[1]);
}

// No phrases, pauses of 50 frames each.
AudioQuery hundred_frames() {
  AudioQuery query = testing::query_of({});
  // 50 / 93.75 is about 0.5333 s. The float is slightly off, but rounding to whole frames brings
  // it back to 50, so the two pauses add up to 100.
  query.pre_phoneme_length = testing::pf(static_cast<float>(50 / 93.75));
  query.post_phoneme_length = testing::pf(static_cast<float>(50 / 93.75));
  return query;
}

// The frames of a stream over hundred_frames().
StreamFrames frames_of(double start_offset, double segment_length) {
  // The 100 must stay equal to the length of hundred_frames(). The result is dereferenced
  // unchecked, so only valid offsets may be passed.
  return *to_stream_frames(start_offset, segment_length, 100);
}

std::string internal_failure(const SynthesizerShared& synthesizer, StreamFrames frames) {
  // Only a thrown InternalError gives text. An error returned as a result is dropped and looks
  // like success, which is why the missing style below is tested without this helper.
  try {
    (void)prepare_synthesis_stream(synthesizer, hundred_frames(), StyleId{2}, frames, true);
  } catch (const InternalError& e) {
    return e.what();
  }
  return "";
}

TEST(PrepareSynthesisStream, FromAQuery) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  auto parts = prepare_synthesis_stream(*synthesizer, hundred_frames(), StyleId{2},
                                        frames_of(0.0, 0.3), true);
  ASSERT_TRUE(parts) << parts.error().message();
  // The feature's own length must agree with the frame count for which the offsets were computed.
  EXPECT_EQ(parts->audio_feature->frame_length(), 100u);
  SynthesisStream<asyncs::SingleTasked> stream(
      make_synthesis_stream_inner<asyncs::SingleTasked>(synthesizer, std::move(*parts)));
  const Drained drained = drain(stream);
  std::vector<std::size_t> sizes;
  for (const auto& item : drained.items) sizes.push_back(item.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{44, 14336, 14336, 14336, 8192}));
  EXPECT_EQ(u32_at(drained.items[0], 40), 51200u);

  auto at_end = prepare_synthesis_stream(*synthesizer, hundred_frames(), StyleId{2},
                                         frames_of(100 / 93.75, 0.3), true);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->cursor.remaining(), 0u);
  // The header is copied into a StreamItem because u32_at is used on byte vectors here.
  EXPECT_EQ(u32_at(StreamItem(at_end->header.begin(), at_end->header.end()), 40), 0u);
}

TEST(PrepareSynthesisStream, Failures) {
  auto synthesizer = new_synthesizer();
  ASSERT_TRUE(load_streaming(*synthesizer, 1));
  // The caller checks the offsets first; frames it could not have given are a broken
  // invariant, and so is a frame count other than the query's.
  EXPECT_EQ(internal_failure(*synthesizer, {0, 0, 100}),
            "`segment_length * 93.75` must be greater than `0.5`");
  // 101 is past the end of 100 frames. The message is the same one that to_stream_frames returns
  // for a bad offset.
  EXPECT_EQ(internal_failure(*synthesizer, {101, 28, 100}),
            "`start_offset` in frames must be positive and must not exceed the length of the "
            "audio (100 frames; approx. 1.0666667 seconds)");
  // The query really has 100 frames, so the claimed 99 is found out once the feature exists. Only
  // part of the message is compared.
  EXPECT_NE(internal_failure(*synthesizer, {0, 28, 99}).find("the actual `AudioFeature` length"),
            std::string::npos);

  // A style that is not loaded is an ordinary error and comes back in the result, unlike the
  // broken invariants above.
  const auto no_style = prepare_synthesis_stream(*synthesizer, hundred_frames(), StyleId{3},
                                                 frames_of(0.0, 0.3), true);
  ASSERT_FALSE(no_style);
  EXPECT_EQ(no_style.error().kind(), ErrorKind::StyleNotFound);
}

TEST(StreamHeader, TooLongForTheField) {
  const PcmOptions options{1.0f, 24000, false};
  const auto header = stream_header(kUnknownDataLength, options);
  ASSERT_TRUE(header);
  const StreamItem bytes(header->begin(), header->end());
  // Both size fields take the largest value. Adding the usual 36 to it would wrap to 35.
  EXPECT_EQ(u32_at(bytes, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, 40), 0xFFFFFFFFu);
  // The format fields are still filled in normally. In the refused case below, 1.2e9 Hz fits 32
  // bits, but at 4 bytes per sampling step the byte rate is 4.8e9, which does not.
  EXPECT_EQ(u32_at(bytes, 24), 24000u);

  // A rate whose byte rate does not fit the header.
  EXPECT_FALSE(stream_header(0, {1.0f, 24000u * 50000u, true}));
}

}  // namespace
}  // namespace quorlith

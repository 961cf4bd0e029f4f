// Queries from text and kana, synthesis and text to speech on the echo decoder
// (every frame's f0, 256 times): sizes, header, PCM, the error order, the
// interrogative mora, both flavours, and more concurrent calls than pool threads.

#include "synthesizer/synthesis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "asyncs/worker_pool.h"
#include "base/log.h"
#include "engine/talk/kana_writer.h"
#include "engine/wav.h"
#include "support/wav_fields.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesizer_flavours.h"
#include "synthesizer/talk/decoder_feature.h"
#include "synthesizer/talk_records.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::SingleTasked;
using testing::kind_of;
using testing::mora;
using testing::pf;
using testing::phrase;
using testing::query_of;
using testing::u32_at;

// One synthesizer serves the whole suite, since loading the archives for each test would be slow.
// The cases reach it as const and tell the voices apart by style: 0 is the echo decoder, 13 the
// faulty one, and 99 belongs to no loaded model.
class Synthesis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A small pool, so that the concurrency case below has more calls than threads.
    asyncs::WorkerPool::set_thread_limit(2);
    // The limit above has to be set before anything starts the pool, so it comes ahead of building
    // the synthesizer.
    synth_ = new Synthesizer(testing::cpu_synthesizer(
        {testing::synth_fixture("echo"), testing::synth_fixture("faulty")}));
  }
  static void TearDownTestSuite() {
    // Deleting it here releases the synthesizer before the process begins destroying its statics.
    delete synth_;
    synth_ = nullptr;
  }
  static const Synthesizer& synth() { return *synth_; }
  static const SynthesizerShared& shared() { return *synth_->shared(); }
  static Synthesizer* synth_;
};
Synthesizer* Synthesis::synth_ = nullptr;

// Keeps the samples as integers, so that the tests can compare exact PCM values rather than scaled
// floats.
std::vector<std::int16_t> pcm_of(const std::vector<std::uint8_t>& wav) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    out.push_back(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
  }
  return out;
}

TEST_F(Synthesis, EmptyQuery) {
  auto wav = synthesis(shared(), AudioQuery{}, StyleId{0}, {});
  ASSERT_TRUE(wav) << wav.error().message();
  // 44 header bytes and 9216 of PCM: 18 frames of 256 samples at 2 bytes each, all of it the
  // silence around an empty query.
  ASSERT_EQ(wav->size(), 9260u);
  auto header = wav_from_wave({}, {});
  ASSERT_TRUE(header);
  // The empty WAV's header with both sizes raised by the 9216 PCM bytes.
  std::vector<std::uint8_t> expected = *header;
  // The RIFF size at offset 4 counts the 36 header bytes that follow it as well as the data; the
  // size at offset 40 counts the data alone.
  const std::uint32_t chunk = 9216 + 36, data = 9216;
  std::memcpy(expected.data() + 4, &chunk, 4);
  std::memcpy(expected.data() + 40, &data, 4);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wav->begin()));
  for (std::size_t i = 44; i < wav->size(); ++i) ASSERT_EQ((*wav)[i], 0) << i;
}

TEST_F(Synthesis, EchoedPitchAt48kHzStereo) {
  std::vector<std::string> warnings;
  auto previous = log::set_sink([&](const log::Record& r) { warnings.emplace_back(r.message); },
                                log::Level::Warn);
  AudioQuery q = query_of({phrase({mora("a", 0.1f, 0.5f)})});
  q.output_sampling_rate = *SamplingRate::make(48000);
  q.output_stereo = true;
  q.volume_scale = pf(0.5f);
  auto wav = synthesis(shared(), q, StyleId{0}, {});
  // The sink refers to the local `warnings`, so the previous one goes back before an assertion can
  // leave the test.
  log::set_sink(previous);
  ASSERT_TRUE(wav);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`"}));
  EXPECT_EQ(u32_at(*wav, 24), 48000u);
  // 48000 samples × 2 channels × 2 bytes.
  EXPECT_EQ(u32_at(*wav, 28), 192000u);
  const auto pcm = pcm_of(*wav);
  // Each frame is 256 samples at 24000 Hz; doubling the rate and then the channels gives 4 values
  // for each. The mora's 0.1 s is 9.375 frames, which comes out as 9.
  ASSERT_EQ(pcm.size(), 27u * 256 * 4);
  // 9 silent frames, 9 frames of 0.5 × volume 0.5, 9 silent frames; 4 values per sample.
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const std::size_t frame = i / (256 * 4);
    // 0.25 × 32767 is 8191.75, and the conversion to PCM drops the fraction.
    ASSERT_EQ(pcm[i], frame >= 9 && frame < 18 ? 8191 : 0) << i;
  }
}

TEST_F(Synthesis, InterrogativeMoraAddsFourteenFrames) {
  const AudioQuery q = query_of({phrase({mora("a", 0.1f, 0.5f)}, 1, std::nullopt, true)});
  auto with = synthesis(shared(), q, StyleId{0}, {true, false});
  auto without = synthesis(shared(), q, StyleId{0}, {false, false});
  ASSERT_TRUE(with && without);
  // 14 frames × 256 samples = 3584 samples of 2 bytes. Only the first option differs between the
  // two calls, so the whole difference comes from the raised ending.
  EXPECT_EQ(with->size() - without->size(), 3584u * 2);
  // The length computed from the query has to agree with the audio: 512 bytes a frame after the
  // 44-byte header.
  EXPECT_EQ(with->size() - 44, query_frame_length(q, true) * 512);
}

TEST_F(Synthesis, ErrorOrder) {
  // The phrase has a single mora, so an accent position of 2 lies outside it.
  AudioQuery invalid = query_of({phrase({mora("a", 0.1f, 0.5f)}, 2)});
  const AudioQuery valid = query_of({phrase({mora("a", 0.1f, 0.5f)})});
  // The query is checked before the style is looked up and before a decoder runs: an invalid query
  // gives the same kind with the unknown style 99 and with style 13, whose decoder would fail.
  EXPECT_EQ(kind_of(synthesis(shared(), invalid, StyleId{99}, {})), ErrorKind::InvalidQuery);
  EXPECT_EQ(kind_of(synthesis(shared(), invalid, StyleId{13}, {})), ErrorKind::InvalidQuery);
  auto unknown = synthesis(shared(), valid, StyleId{99}, {});
  ASSERT_EQ(kind_of(unknown), ErrorKind::StyleNotFound);
  EXPECT_TRUE(unknown.error().message().starts_with("`99` ([streaming_talk])"))
      << unknown.error().message();
  // Style 13's decoder gives one sample per frame: fewer than the margins it loses.
  auto short_wave = synthesis(shared(), valid, StyleId{13}, {});
  ASSERT_EQ(kind_of(short_wave), ErrorKind::RunModel);
  // The query's 27 frames are padded by 38 on each side, so one sample per frame makes 103. The
  // margins to cut off are 76 frames × 256 = 19456 samples.
  EXPECT_EQ(cause_messages(short_wave.error()),
            (std::vector<std::string>{
                "the decoder returned 103 samples, fewer than the 19456 of its margins"}));
}

TEST_F(Synthesis, WavFieldsAreCheckedBeforeTheDecoderRuns) {
  AudioQuery q = query_of({phrase({mora("a", 0.1f, 0.5f)})});
  // At 2 bytes a sample this rate needs 4294992000 bytes per second, just above the 4294967295 a
  // 32-bit header field can hold.
  q.output_sampling_rate = *SamplingRate::make(2147496000);
  auto wav = synthesis(shared(), q, StyleId{13}, {});  // its decoder would fail
  // `InvalidQuery` rather than `RunModel` shows that the header fields were checked first.
  ASSERT_EQ(kind_of(wav), ErrorKind::InvalidQuery);
  EXPECT_EQ(cause_messages(wav.error()).at(0), "`byte rate`が不正です");
}

TEST_F(Synthesis, UnboundedFrameCountFailsAsOutOfMemory) {
  AudioQuery q;
  // A speed of zero stretches the silence without bound, and the frame count saturates at the
  // largest 64-bit value instead of wrapping to a small one.
  q.speed_scale = pf(0.0f);
  EXPECT_EQ(query_frame_length(q, true), std::numeric_limits<std::uint64_t>::max());
  // Running out of memory is an exception here, not an error in the result. In the pooled call
  // below it has to travel from the worker thread to `wait()`.
  EXPECT_THROW((void)synthesis(shared(), q, StyleId{0}, {}), std::bad_alloc);
  auto task = synthesis<BlockingThreadPool>(synth(), q, StyleId{0}, {});
  EXPECT_THROW((void)task.wait(), std::bad_alloc);
}

TEST_F(Synthesis, QueriesFromTextAndKana) {
  auto empty = create_audio_query(synth(), "", StyleId{0});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, audio_query_with_kana(AudioQuery{}, std::string()));
  // Empty input doesn't skip the style lookup: both the text and the kana path still report the
  // unknown style.
  EXPECT_EQ(create_accent_phrases(synth(), "", StyleId{99}).error().kind(),
            ErrorKind::StyleNotFound);
  EXPECT_EQ(create_accent_phrases_from_kana(shared(), "", StyleId{99}).error().kind(),
            ErrorKind::StyleNotFound);

  const std::string kana = "コ'ンニチワ、_シ'タ？";
  auto from_kana = create_audio_query_from_kana(shared(), kana, StyleId{0});
  ASSERT_TRUE(from_kana) << from_kana.error().message();
  // The kana covers an accent, a pause, a devoiced mora and a question, and has to come back from
  // the query unchanged.
  EXPECT_EQ(from_kana->kana, kana);
  auto from_text = create_audio_query(synth(), "こんにちは", StyleId{0});
  ASSERT_TRUE(from_text);
  EXPECT_EQ(from_text->kana, "コンニチワ'");
  EXPECT_EQ(from_text->accent_phrases.size(), 1u);
  EXPECT_GT(from_text->accent_phrases[0].moras[1].vowel_length.get(), 0.0f);

  // Style 99 is unknown as well, so the parse error shows that the kana is read before the style
  // is looked up.
  auto bad_kana = create_audio_query_from_kana(shared(), "コンニチワ''", StyleId{99});
  ASSERT_FALSE(bad_kana);
  EXPECT_EQ(bad_kana.error().kind(), ErrorKind::ParseKana);
  EXPECT_TRUE(bad_kana.error().message().starts_with(
      "入力テキストをAquesTalk風記法としてパースすることに失敗しました: "));
  // The explicit length keeps the NUL in the string; construction from the bare literal would end
  // at it.
  const std::string with_nul("あ\0い", 4);
  auto bad_text = create_audio_query(synth(), with_nul, StyleId{99});
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error().kind(), ErrorKind::AnalyzeText);
  EXPECT_EQ(bad_text.error().message(), "入力テキストの解析に失敗しました");
  EXPECT_TRUE(create_audio_query(synth(), "こんにちは", StyleId{0}));  // still usable
}

TEST_F(Synthesis, TtsIsQueryThenSynthesis) {
  // Both settings of the first option are compared on a question, where it changes the audio. The
  // query is built separately and synthesized with the same options, so the one-step call has to
  // give identical bytes.
  for (const SynthesisOptions options :
       {SynthesisOptions{true, false}, SynthesisOptions{false, false}}) {
    auto query = create_audio_query(synth(), "明日は晴れますか？", StyleId{0});
    ASSERT_TRUE(query);
    auto expected = synthesis(shared(), *query, StyleId{0}, options);
    auto wav = tts(synth(), "明日は晴れますか？", StyleId{0}, options);
    ASSERT_TRUE(expected && wav);
    EXPECT_EQ(*wav, *expected);
    EXPECT_EQ(u32_at(*wav, 24), 24000u);

    auto kana_query = create_audio_query_from_kana(shared(), "ア'シタワ/ハレマ'スカ？", StyleId{0});
    ASSERT_TRUE(kana_query);
    auto kana_expected = synthesis(shared(), *kana_query, StyleId{0}, options);
    auto kana_wav = tts_from_kana(shared(), "ア'シタワ/ハレマ'スカ？", StyleId{0}, options);
    ASSERT_TRUE(kana_expected && kana_wav);
    EXPECT_EQ(*kana_wav, *kana_expected);
  }
  // Unparsable kana is reported ahead of the unknown style; once the kana parses, the style error
  // shows.
  EXPECT_EQ(kind_of(tts_from_kana(shared(), "''", StyleId{99}, {})), ErrorKind::ParseKana);
  EXPECT_EQ(kind_of(tts_from_kana(shared(), "ア'", StyleId{99}, {})), ErrorKind::StyleNotFound);
  EXPECT_EQ(kind_of(tts(synth(), "こんにちは", StyleId{99}, {})), ErrorKind::StyleNotFound);
}

TEST_F(Synthesis, FlavoursGiveTheSameBytes) {
  // The single-tasked flavour returns its result directly, while the pooled one returns a task
  // whose `wait()` delivers it.
  auto blocking = tts<SingleTasked>(synth(), "こんにちは", StyleId{0}, {});
  auto pooled = tts<BlockingThreadPool>(synth(), "こんにちは", StyleId{0}, {}).wait();
  // The runtime's asynchronous run needs an intra-op thread of its own.
  const Synthesizer two_threads = testing::cpu_synthesizer({testing::synth_fixture("echo")}, 2);
  auto cancellable =
      tts<BlockingThreadPool>(two_threads, "こんにちは", StyleId{0}, {true, true}).wait();
  ASSERT_TRUE(blocking) << blocking.error().message();
  ASSERT_TRUE(pooled) << pooled.error().message();
  ASSERT_TRUE(cancellable) << cancellable.error().message() << " "
                           << cause_messages(cancellable.error()).at(0);
  // Neither the flavour, the cancellable run nor the second thread may change a byte of the
  // output.
  EXPECT_EQ(*pooled, *blocking);
  EXPECT_EQ(*cancellable, *blocking);
  auto kana = tts_from_kana<BlockingThreadPool>(synth(), "コンニチワ'", StyleId{0}, {}).wait();
  ASSERT_TRUE(kana);
  auto phrases =
      create_accent_phrases<BlockingThreadPool>(synth(), "こんにちは", StyleId{0}).wait();
  ASSERT_TRUE(phrases);
  auto lengths = replace_phoneme_length<BlockingThreadPool>(synth(), *phrases, StyleId{0}).wait();
  auto same = replace_phoneme_length<SingleTasked>(synth(), *phrases, StyleId{0});
  ASSERT_TRUE(lengths && same);
  EXPECT_EQ(*lengths, *same);
}

TEST_F(Synthesis, MoreConcurrentCallsThanPoolThreads) {
  const std::size_t limit = asyncs::WorkerPool::shared().thread_limit();
  // The limit of 2 doesn't hold when the pool is already running, and with more threads the case
  // would not prove its point.
  if (limit != 2) GTEST_SKIP() << "an earlier test of this process made the pool first";
  constexpr std::size_t kCalls = 12;
  std::vector<asyncs::Task<Result<std::vector<std::uint8_t>>>> tasks;
  // All twelve calls start before the first wait, so they outnumber the two threads. Steps that
  // held a thread while waiting for another pool job could block each other here.
  for (std::size_t i = 0; i < kCalls; ++i) {
    tasks.push_back(tts<BlockingThreadPool>(synth(), "今日はいい天気ですね。", StyleId{0}, {}));
  }
  auto first = tasks[0].wait();
  ASSERT_TRUE(first);
  for (std::size_t i = 1; i < kCalls; ++i) {
    auto wav = tasks[i].wait();
    ASSERT_TRUE(wav);
    EXPECT_EQ(*wav, *first);
  }
}

TEST_F(Synthesis, AbandonedCallsStopBeforeDecoding) {
  // Dropping tasks at once must neither crash nor leave anything running behind.
  for (int i = 0; i < 8; ++i) {
    // Even rounds are cancellable, and rounds 0, 3 and 6 are cancelled explicitly. The task is
    // destroyed at the end of each round without a wait, so both ways of abandoning a call meet
    // both kinds of run.
    auto task = tts<BlockingThreadPool>(synth(), "こんにちは", StyleId{0}, {true, i % 2 == 0});
    if (i % 3 == 0) task.cancel();
  }
  // A normal call afterwards shows that the pool and the sessions still work.
  auto after = tts<BlockingThreadPool>(synth(), "こんにちは", StyleId{0}, {}).wait();
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace quorlith

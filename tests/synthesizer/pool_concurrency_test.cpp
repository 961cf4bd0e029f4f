// Every operation of the worker-pool flavour that runs a model, with far more calls in
// flight than pool threads: pools of 1, 2 and 4 threads, sessions of 1 and 2 intra-op
// threads, cancellable and not, some calls cancelled or abandoned at random. Each case
// runs in a child process (the pool's limit is set before its first job) under a
// watchdog, so that a call that never ends fails the case instead of stalling; every
// call that ends gives what the blocking flavour gives.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "asyncs/worker_pool.h"
#include "support/child_case.h"
#include "synthesizer/sing_fixture.h"
#include "synthesizer/song/frame_synthesis.h"
#include "synthesizer/song/singing_queries.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/stream_frames.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesizer_flavours.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::SingleTasked;
using asyncs::Task;
using sing_testing::rest;
using sing_testing::sung;

// kTalk serves the talk operations, kStreaming those that go through audio features and streams,
// and kSing the song operations.
constexpr StyleId kTalk{0};
constexpr StyleId kStreaming{1};
constexpr StyleId kSing{6000};
constexpr const char* kText = "今日はいい天気ですね。";
constexpr const char* kKana = "コンニチワ'";

// Results that are equal, or failures with the same message.
template <class T>
bool same(const Result<T>& a, const Result<T>& b) {
  if (a.ok() != b.ok()) return false;
  // The ok flags are equal here, so testing a tells which alternative both hold.
  return a ? *a == *b : a.error().message() == b.error().message();
}

// One call in flight.
class Call {
 public:
  // The test abandons a call by destroying it without finish(), so the derived task member has to
  // be destroyed through this base.
  virtual ~Call() = default;
  virtual void cancel() = 0;
  // Waits for the call's end: whether what it gave equals the blocking flavour's.
  // A cancelled call may end with an error instead.
  virtual bool finish(bool cancelled) = 0;
};

// Keeps the expected result by reference, so the Expected object it comes from must outlive the
// call.
template <class T>
class TaskCall final : public Call {
 public:
  TaskCall(Task<Result<T>> task, const Result<T>& expected)
      : task_(std::move(task)), expected_(expected) {}
  void cancel() override { task_.cancel(); }
  bool finish(bool cancelled) override {
    const Result<T> outcome = task_.wait();
    // A cancel may come too late to have an effect, so a cancelled call passes with either the
    // expected outcome or an error. A successful result with other contents fails in both cases.
    return same(outcome, expected_) || (cancelled && !outcome);
  }

 private:
  Task<Result<T>> task_;
  const Result<T>& expected_;
};

// Deduces T from the task, which lets the operations table put results of different types behind
// the one Call interface.
template <class T>
std::unique_ptr<Call> call(Task<Result<T>> task, const Result<T>& expected) {
  return std::make_unique<TaskCall<T>>(std::move(task), expected);
}

// Polls a stream to its end from this thread, joining its items.
Result<std::vector<std::uint8_t>> drain(SynthesisStream<BlockingThreadPool>& stream) {
  std::vector<std::uint8_t> joined;
  for (;;) {
    struct Signal {
      std::mutex mutex;
      std::condition_variable cv;
      bool woken = false;
    };
    // Each poll gets a signal of its own, shared with the callback. A callback that runs late,
    // even after this function has returned, then still has a live object to write to and cannot
    // wake the wait of a later poll.
    auto signal = std::make_shared<Signal>();
    std::optional<StreamNext> next = stream.poll_next([signal] {
      std::lock_guard lock(signal->mutex);
      signal->woken = true;
      signal->cv.notify_all();
    });
    if (!next) {
      std::unique_lock lock(signal->mutex);
      // The flag covers a wake that arrives between poll_next() returning and this wait; with the
      // condition variable alone that notification would be lost. The wake carries no item, so the
      // loop polls again.
      signal->cv.wait(lock, [&] { return signal->woken; });
      continue;
    }
    // The result has three layers: next is empty while nothing is ready, *next is false on an
    // error, and **next is empty at the end of the stream.
    if (!*next) return std::move(*next).error();
    if (!**next) return joined;
    joined.insert(joined.end(), (**next)->begin(), (**next)->end());
  }
}

Result<std::vector<std::uint8_t>> drain(SynthesisStream<SingleTasked>& stream) {
  std::vector<std::uint8_t> joined;
  for (;;) {
    // The blocking next() has no "not ready" state, so the layers here are just error, end and
    // item, and no signal is needed.
    StreamNext next = stream.next();
    if (!next) return std::move(next).error();
    if (!*next) return joined;
    joined.insert(joined.end(), (*next)->begin(), (*next)->end());
  }
}

// A stream: made, then consumed; abandoning it drops its segment in flight.
class StreamCall final : public Call {
 public:
  StreamCall(Task<Result<SynthesisStream<BlockingThreadPool>>> made,
             const Result<std::vector<std::uint8_t>>& expected)
      : made_(std::move(made)), expected_(expected) {}
  // Cancels just the making of the stream. If that has already succeeded, finish() still drains
  // the stream to its end.
  void cancel() override { made_.cancel(); }
  bool finish(bool cancelled) override {
    auto stream = made_.wait();
    // Without a stream the call passes just when it was cancelled; the error itself is not
    // compared. Once a stream exists, its joined bytes must match the expected ones even after a
    // cancel.
    if (!stream) return cancelled;
    return same(drain(*stream), expected_);
  }

 private:
  Task<Result<SynthesisStream<BlockingThreadPool>>> made_;
  const Result<std::vector<std::uint8_t>>& expected_;
};

// The blocking flavour's results, against which the pool's are compared.
struct Expected {
  // The initial values are mere fillers; blocking_results() assigns each field.
  Result<std::vector<AccentPhrase>> phrases = std::vector<AccentPhrase>();
  Result<std::vector<AccentPhrase>> kana_phrases = std::vector<AccentPhrase>();
  Result<AudioQuery> query = AudioQuery();
  Result<AudioQuery> kana_query = AudioQuery();
  Result<AudioQuery> streaming_query = AudioQuery();
  Result<std::vector<AccentPhrase>> lengths = std::vector<AccentPhrase>();
  Result<std::vector<AccentPhrase>> pitch = std::vector<AccentPhrase>();
  Result<std::vector<AccentPhrase>> mora_data = std::vector<AccentPhrase>();
  Result<std::vector<std::uint8_t>> tts = std::vector<std::uint8_t>();
  Result<std::vector<std::uint8_t>> tts_kana = std::vector<std::uint8_t>();
  Result<std::vector<std::uint8_t>> synthesis = std::vector<std::uint8_t>();
  Result<std::vector<std::uint8_t>> streaming_synthesis = std::vector<std::uint8_t>();
  Result<std::vector<std::uint8_t>> render = std::vector<std::uint8_t>();
  Result<std::vector<std::uint8_t>> stream = std::vector<std::uint8_t>();
  Result<FrameAudioQuery> frame_query = FrameAudioQuery();
  Result<std::vector<float>> f0 = std::vector<float>();
  Result<std::vector<float>> volume = std::vector<float>();
  Result<std::vector<std::uint8_t>> frame_wav = std::vector<std::uint8_t>();
};

const Score kScore{{rest(8), sung("ド", 60, 30), sung("レ", 62, 30), rest(8)}};

// Both flavours get their stream frames from here, so the joined bytes that are compared stem from
// the same split.
StreamFrames frames_of(const AudioQuery& query) {
  return *to_stream_frames(0.0, 0.1, query_frame_length(query, true));
}

// Runs in dependency order: the accent phrases, queries and frame query made early on are the
// inputs of the later calls. The pooled operations take these same inputs from the returned
// struct, so a mismatch points at the operation itself and not at an earlier pooled step.
Expected blocking_results(const Synthesizer& synth) {
  const std::shared_ptr<const SynthesizerShared> shared = synth.shared();
  Expected e;
  e.phrases = create_accent_phrases<SingleTasked>(synth, kText, kTalk);
  e.kana_phrases = create_accent_phrases_from_kana<SingleTasked>(synth, kKana, kTalk);
  e.query = create_audio_query<SingleTasked>(synth, kText, kTalk);
  e.kana_query = create_audio_query_from_kana<SingleTasked>(synth, kKana, kTalk);
  e.streaming_query = create_audio_query<SingleTasked>(synth, kText, kStreaming);
  // These three all start from the unchanged phrases, not from one another's output.
  e.lengths = replace_phoneme_length<SingleTasked>(synth, *e.phrases, kTalk);
  e.pitch = replace_mora_pitch<SingleTasked>(synth, *e.phrases, kTalk);
  e.mora_data = replace_mora_data<SingleTasked>(synth, *e.phrases, kTalk);
  e.tts = tts<SingleTasked>(synth, kText, kTalk, {});
  e.tts_kana = tts_from_kana<SingleTasked>(synth, kKana, kTalk, {});
  e.synthesis = synthesis<SingleTasked>(synth, *e.query, kTalk, {});
  e.streaming_synthesis = synthesis<SingleTasked>(synth, *e.streaming_query, kStreaming, {});
  // The feature is made, shared and rendered over its whole range in separate steps; the pooled
  // entry chains the same steps with and_then.
  auto feature = create_audio_feature<SingleTasked>(shared, *e.streaming_query, kStreaming, true);
  const SharedAudioFeature shared_feature = into_shared_audio_feature(std::move(*feature));
  e.render =
      render_audio_feature<SingleTasked>(shared, shared_feature, whole_range(*shared_feature));
  auto stream = create_synthesis_stream<SingleTasked>(shared, *e.streaming_query, kStreaming,
                                                      frames_of(*e.streaming_query), true);
  e.stream = drain(*stream);
  e.frame_query = create_sing_frame_audio_query<SingleTasked>(shared, kScore, kSing);
  // The pitch and volume calls receive the frame query as it was made, as do their pooled
  // counterparts.
  e.f0 = create_sing_frame_f0<SingleTasked>(shared, kScore, *e.frame_query, kSing);
  e.volume = create_sing_frame_volume<SingleTasked>(shared, kScore, *e.frame_query, kSing);
  e.frame_wav = frame_synthesis<SingleTasked>(shared, *e.frame_query, kSing);
  return e;
}

using Launch = std::function<std::unique_ptr<Call>(const Synthesizer&, const Expected&, bool)>;

// Every worker-pool operation that runs a model; `cancellable` reaches those that take it.
const std::vector<std::pair<const char*, Launch>>& operations() {
  // Built on first use and kept until the process ends, so the references and name pointers taken
  // from it stay valid. An operation added here also needs a field in Expected and a line in
  // blocking_results().
  static const std::vector<std::pair<const char*, Launch>> all = {
      {"create_accent_phrases",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_accent_phrases<BlockingThreadPool>(s, kText, kTalk), e.phrases);
       }},
      {"create_accent_phrases_from_kana",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_accent_phrases_from_kana<BlockingThreadPool>(s, kKana, kTalk),
                     e.kana_phrases);
       }},
      {"create_audio_query",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_audio_query<BlockingThreadPool>(s, kText, kTalk), e.query);
       }},
      {"create_audio_query_from_kana",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_audio_query_from_kana<BlockingThreadPool>(s, kKana, kTalk),
                     e.kana_query);
       }},
      {"replace_phoneme_length",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(replace_phoneme_length<BlockingThreadPool>(s, *e.phrases, kTalk), e.lengths);
       }},
      {"replace_mora_pitch",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(replace_mora_pitch<BlockingThreadPool>(s, *e.phrases, kTalk), e.pitch);
       }},
      {"replace_mora_data",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(replace_mora_data<BlockingThreadPool>(s, *e.phrases, kTalk), e.mora_data);
       }},
      {"tts",
       [](const Synthesizer& s, const Expected& e, bool cancellable) {
         // The expected bytes come from a blocking run with default options, so a cancellable run
         // is held to the same bytes as a plain one.
         return call(tts<BlockingThreadPool>(s, kText, kTalk, {true, cancellable}), e.tts);
       }},
      {"tts_from_kana",
       [](const Synthesizer& s, const Expected& e, bool cancellable) {
         return call(tts_from_kana<BlockingThreadPool>(s, kKana, kTalk, {true, cancellable}),
                     e.tts_kana);
       }},
      {"synthesis",
       [](const Synthesizer& s, const Expected& e, bool cancellable) {
         return call(synthesis<BlockingThreadPool>(s, *e.query, kTalk, {true, cancellable}),
                     e.synthesis);
       }},
      {"synthesis of a streaming style",
       [](const Synthesizer& s, const Expected& e, bool cancellable) {
         return call(
             synthesis<BlockingThreadPool>(s, *e.streaming_query, kStreaming, {true, cancellable}),
             e.streaming_synthesis);
       }},
      {"create_audio_feature and render",
       [](const Synthesizer& s, const Expected& e, bool) {
         std::shared_ptr<const SynthesizerShared> shared = s.shared();
         // Rendering needs the finished feature, so it is launched from the continuation. The
         // lambda holds its own shared_ptr, which keeps the synthesizer's shared state alive until
         // the second step has been started.
         auto rendered = BlockingThreadPool::and_then(
             create_audio_feature<BlockingThreadPool>(shared, *e.streaming_query, kStreaming, true),
             [shared](AudioFeature feature) {
               SharedAudioFeature made = into_shared_audio_feature(std::move(feature));
               return render_audio_feature<BlockingThreadPool>(shared, made, whole_range(*made));
             });
         return call(std::move(rendered), e.render);
       }},
      {"streaming_synthesis",
       [](const Synthesizer& s, const Expected& e, bool) -> std::unique_ptr<Call> {
         // Wrapped in a StreamCall because the expected bytes come from draining the stream, not
         // from the result of the task that makes it.
         return std::make_unique<StreamCall>(
             create_synthesis_stream<BlockingThreadPool>(s.shared(), *e.streaming_query, kStreaming,
                                                         frames_of(*e.streaming_query), true),
             e.stream);
       }},
      {"create_sing_frame_audio_query",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_sing_frame_audio_query<BlockingThreadPool>(s.shared(), kScore, kSing),
                     e.frame_query);
       }},
      {"create_sing_frame_f0",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(
             create_sing_frame_f0<BlockingThreadPool>(s.shared(), kScore, *e.frame_query, kSing),
             e.f0);
       }},
      {"create_sing_frame_volume",
       [](const Synthesizer& s, const Expected& e, bool) {
         return call(create_sing_frame_volume<BlockingThreadPool>(s.shared(), kScore,
                                                                  *e.frame_query, kSing),
                     e.volume);
       }},
      {"frame_synthesis",
       [](const Synthesizer& s, const Expected& e, bool cancellable) {
         // The blocking call leaves this last argument out, so here too both settings must give
         // the same WAV.
         return call(
             frame_synthesis<BlockingThreadPool>(s.shared(), *e.frame_query, kSing, cancellable),
             e.frame_wav);
       }},
  };
  return all;
}

// Ends the process with a report when the case has not ended in time.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          // With a predicate, wait_for returns the value of done_: true when the destructor has
          // set it, false when the limit has passed first.
          if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
          testing::report("hang: no end after " + std::to_string(limit.count()) + " s, at " +
                          stage_);
          // Ends the process without running destructors or exit handlers, which could themselves
          // wait for the call that hangs.
          std::_Exit(3);
        }) {}
  ~Watchdog() {
    {
      // Setting the flag under the mutex keeps the thread from missing it between testing the
      // predicate and going to sleep.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    // The thread uses the other members, so it must have ended before they are destroyed.
    thread_.join();
  }
  // Has to be called ahead of a step that may hang, since the report names the stage set last.
  void at(const std::string& stage) {
    std::lock_guard lock(mutex_);
    stage_ = stage;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::string stage_ = "the start";
  // Must stay the last member: members are constructed in declaration order, and the thread uses
  // the mutex, condition variable, flag and stage as soon as it starts.
  std::thread thread_;
};

struct PoolCase {
  std::size_t pool_threads;
  std::uint16_t intra_op_threads;
};

// PoolCase{4, 2} becomes "4-2", which the child test splits at the dash again.
std::string name_of(const PoolCase& c) {
  return std::to_string(c.pool_threads) + "-" + std::to_string(c.intra_op_threads);
}

class PoolConcurrency : public ::testing::TestWithParam<PoolCase> {};

// The parent side: it hands the case name to a child process and judges the case by the lines that
// come back.
TEST_P(PoolConcurrency, EveryCallEndsWithTheBlockingResult) {
  const auto lines = testing::run_child_case("PoolConcurrencyChild.Run", name_of(GetParam()), {});
  ASSERT_FALSE(lines.empty());
  // The child reports this word as its final step, so an early exit, a failed ASSERT or the
  // watchdog shows as a different last line.
  EXPECT_EQ(lines.back(), "ended");
  for (const std::string& line : lines) EXPECT_EQ(line.find("differs"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolConcurrency,
                         ::testing::Values(PoolCase{1, 1}, PoolCase{1, 2}, PoolCase{2, 1},
                                           PoolCase{2, 2}, PoolCase{4, 1}, PoolCase{4, 2}),
                         [](const auto& info) {
                           // Gives names such as pool2_intra1; GoogleTest does not accept the dash
                           // of name_of() in a parameter name.
                           return "pool" + std::to_string(info.param.pool_threads) + "_intra" +
                                  std::to_string(info.param.intra_op_threads);
                         });

TEST(PoolConcurrencyChild, Run) {
  const std::optional<std::string> name = testing::child_case();
  // In an ordinary test run there is no case name, so the test skips itself.
  if (!name) GTEST_SKIP() << "runs only as a child of PoolConcurrency";
  const std::size_t dash = name->find('-');
  // For "4-2" the dash is at index 1, which gives 4 pool threads and 2 intra-op threads.
  const PoolCase c{std::stoul(name->substr(0, dash)),
                   static_cast<std::uint16_t>(std::stoul(name->substr(dash + 1)))};
  // A refused limit stops the child before it reports "ended", which fails the case in the parent.
  ASSERT_TRUE(asyncs::WorkerPool::set_thread_limit(c.pool_threads));
  // Declared ahead of the synthesizer and the calls, so it is destroyed after them and a hang in
  // their destructors is caught too.
  Watchdog watchdog(std::chrono::seconds(240));

  const Synthesizer synth =
      testing::cpu_synthesizer({testing::demo_voice_path()}, c.intra_op_threads);
  watchdog.at("the blocking results");
  // The calls refer to this object, so it is declared outside the rounds and outlives them.
  const Expected expected = blocking_results(synth);
  // same() also accepts two failures with equal messages, so results that had failed here would
  // make the comparison prove little.
  ASSERT_TRUE(expected.tts && expected.stream && expected.frame_wav && expected.volume);

  // Rounds of every operation at once, each call many times over, some cancellable.
  std::mt19937 random(static_cast<std::uint32_t>(c.pool_threads * 10 + c.intra_op_threads));
  // One pool thread gives 5 copies of each of the 17 operations, 85 calls a round; four threads
  // give 14 copies, 238 calls.
  const std::size_t copies = 3 * c.pool_threads + 2;
  for (int round = 0; round < 2; ++round) {
    struct InFlight {
      const char* operation;
      std::unique_ptr<Call> call;
      int fate;  // 0, 1: abandoned at once, later; 2: cancelled; else waited for
    };
    std::vector<InFlight> calls;
    for (std::size_t copy = 0; copy < copies; ++copy) {
      for (const auto& [operation, launch] : operations()) {
        // The seed depends on the case alone (4-2 gives 42), so the draws repeat from run to run,
        // though thread timing does not. On average one call in eight gets each of the fates 0, 1
        // and 2, and the other five are waited for normally.
        const int fate = static_cast<int>(random() % 8);
        calls.push_back({operation, launch(synth, expected, random() % 2 == 0), fate});
        if (fate == 0) calls.back().call.reset();
        if (fate == 2) calls.back().call->cancel();
      }
    }
    // A pause of 0 to 4 ms varies how far the calls have come when the next group is abandoned.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
    for (InFlight& in_flight : calls) {
      if (in_flight.fate == 1) in_flight.call.reset();
    }
    std::size_t waited = 0;
    for (InFlight& in_flight : calls) {
      // Abandoned calls, fates 0 and 1, are empty by now.
      if (!in_flight.call) continue;
      watchdog.at(std::string("round ") + std::to_string(round) + ", " + in_flight.operation);
      // Passing true for fate 2 alone means that an unexpected error in a call that was not
      // cancelled counts as a mismatch.
      if (!in_flight.call->finish(in_flight.fate == 2)) {
        // The parent searches the lines for "differs", so the wording matters. The loop goes on
        // after a mismatch, and one run can report several.
        testing::report(std::string(in_flight.operation) + " differs from the blocking flavour");
      }
      ++waited;
    }
    testing::report("round " + std::to_string(round) + ": " + std::to_string(waited) + " of " +
                    std::to_string(calls.size()) + " calls waited for");
  }
  // What was abandoned has let go of the sessions: a last call of each kind still ends.
  for (const auto& [operation, launch] : operations()) {
    // These calls run one at a time: each is launched, finished and destroyed before the next
    // begins. They are neither cancellable nor cancelled, so an error passes just where the
    // blocking flavour gave the same one.
    watchdog.at(std::string("the last ") + operation);
    if (!launch(synth, expected, false)->finish(false)) {
      testing::report(std::string(operation) + " differs from the blocking flavour at the end");
    }
  }
  // Reached after mismatches too; it tells the parent that the waits came to an end, not that the
  // results agreed.
  testing::report("ended");
}

}  // namespace
}  // namespace quorlith

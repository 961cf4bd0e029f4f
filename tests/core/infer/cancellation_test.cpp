// Abandoning runs of a long decode.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "asyncs/worker_pool.h"
#include "core/adjust/decoder_padding.h"
#include "core/infer/operation_io.h"
#include "support/eventually.h"
#include "support/infer_support.h"

namespace quorlith {
namespace {

using Clock = std::chrono::steady_clock;
using testing::eventually;

constexpr std::size_t kFrames = 1500;

NamedInputs slow_inputs(std::size_t frames) {
  std::vector<float> phoneme(frames * 45, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) phoneme[i * 45] = 1.0f;
  auto padded = pad_decoder_feature(ArrayF32::vector(std::vector<float>(frames, 100.0f)),
                                    ArrayF32({frames, 45}, std::move(phoneme)));
  return std::move(*make_decode_inputs(
      {add_batch_axis(std::move(padded.f0)), std::move(padded.phoneme), make_speaker_id(0)}));
}

// With the sessions' intra-op thread count: a session of one thread is not run by the
// runtime's asynchronous run, and its cancellable runs stop all the same.
class CancellationTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override {
    status_ = std::make_unique<Status>(testing::runtime(),
                                       make_session_options(GetParam(), DeviceSpec::cpu()));
    VoiceModelBytes bytes;
    bytes.talk = testing::talk_bytes(nullptr, "decode_slow");
    ASSERT_TRUE(status_->insert_loaded_model(
        testing::header(testing::model_id(1), {testing::character("a", {testing::style(1)})}),
        bytes, OnExistingVoiceModelId::Error));
    cell_ = status_->session_cell_of<TalkDomain>(testing::model_id(1), TalkOperation::Decode);
  }

  std::unique_ptr<Status> status_;
  SharedSessionCell cell_;
};

TEST_P(CancellationTest, AbandonedCancellableDecodeFreesTheSessionAtOnce) {
  const auto full_start = Clock::now();
  ASSERT_TRUE(run_blocking({cell_, slow_inputs(kFrames)}));
  const auto full = Clock::now() - full_start;

  std::optional task = run_async({cell_, slow_inputs(kFrames)}, true);
  ASSERT_FALSE(task->poll([] {}));  // started on the runtime
  EXPECT_TRUE(cell_->mutex().is_locked());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto abandoned_at = Clock::now();
  task.reset();
  EXPECT_FALSE(cell_->mutex().is_locked());

  // The runtime stops early and its completion lets go of the session.
  ASSERT_TRUE(eventually([&] { return cell_.use_count() == 2; }));  // ours and the registry's
  const auto stopped = Clock::now() - abandoned_at;
  std::cout << "full run " << std::chrono::duration<double>(full).count() << " s, stopped "
            << std::chrono::duration<double>(stopped).count() << " s after abandoning\n";

  // The next run works.
  auto next = run_blocking({cell_, slow_inputs(4)});
  ASSERT_TRUE(next);
  EXPECT_EQ(std::get<ArrayF32>((*next)[0]).size(), (4 + 76) * kSamplesPerFrame);
}

// The model is removed and the run abandoned while the runtime still runs: the
// completion holds the last reference and the session is released afterwards,
// off the runtime's thread.
TEST_P(CancellationTest, AbandonedRunOfARemovedModel) {
  std::optional task = run_async({cell_, slow_inputs(kFrames)}, true);
  ASSERT_FALSE(task->poll([] {}));
  std::weak_ptr<SessionCell> weak = cell_;
  cell_.reset();
  ASSERT_TRUE(status_->remove_loaded_model(testing::model_id(1)));
  task.reset();
  EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST_P(CancellationTest, WaitingForTheLockCanBeAbandoned) {
  cell_->mutex().lock();
  std::optional task = run_async({cell_, slow_inputs(4)}, true);
  ASSERT_FALSE(task->poll([] {}));
  task.reset();  // withdrawn from the queue
  cell_->mutex().unlock();
  EXPECT_FALSE(cell_->mutex().is_locked());
}

// Not cancellable: a run a worker has started goes on to its end.
TEST_P(CancellationTest, AbandonedPoolRunFinishesOnItsWorker) {
  std::optional task = run_async({cell_, slow_inputs(kFrames)}, false);
  // The pool takes its jobs in order: once a later job has started, a worker has taken
  // the run's job too (and, a moment later, started the run).
  std::promise<void> taken;
  asyncs::WorkerPool::shared().submit([&] { taken.set_value(); });
  taken.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  task.reset();
  EXPECT_TRUE(cell_->mutex().is_locked());
  EXPECT_TRUE(eventually([&] { return !cell_->mutex().is_locked(); }));
  EXPECT_TRUE(run_blocking({cell_, slow_inputs(4)}));
}

// A run cancelled while it waits for the lock, then dropped as its job starts, gives the
// lock back once (checked builds stop at a second unlock).
TEST_P(CancellationTest, CancelledThenDroppedRunsGiveTheLockBackOnce) {
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    cell_->mutex().lock();
    std::optional task = run_async({cell_, slow_inputs(4)}, true);
    task->cancel();
    cell_->mutex().unlock();  // granted: its job finds it cancelled
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
    task.reset();
    ASSERT_TRUE(eventually([&] { return !cell_->mutex().is_locked(); }));
  }
  EXPECT_TRUE(run_blocking({cell_, slow_inputs(4)}));
}

// A cancellable run that is not abandoned gives what a blocking one gives.
TEST_P(CancellationTest, CancellableRunGivesTheBlockingResult) {
  auto blocking = run_blocking({cell_, slow_inputs(6)});
  ASSERT_TRUE(blocking);
  auto cancellable = run_async({cell_, slow_inputs(6)}, true).wait();
  ASSERT_TRUE(cancellable);
  EXPECT_EQ(std::get<ArrayF32>((*cancellable)[0]).data(),
            std::get<ArrayF32>((*blocking)[0]).data());
}

INSTANTIATE_TEST_SUITE_P(IntraOpThreads, CancellationTest, ::testing::Values(2, 1));

}  // namespace
}  // namespace quorlith

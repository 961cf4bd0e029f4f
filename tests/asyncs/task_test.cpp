#include "asyncs/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "asyncs/flavour.h"
#include "asyncs/worker_pool.h"
#include "support/eventually.h"

namespace quorlith::asyncs {
namespace {

using namespace std::chrono_literals;
using quorlith::testing::eventually;

// Pools of their own, never destroyed (their threads live on).
WorkerPool& pool_of(std::size_t limit) {
  return *new WorkerPool(limit);
}

// Occupies a pool's threads until released.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(Task, ReadyTaskNeedsNoJob) {
  Task<int> ready = Task<int>::ready(3);
  std::optional<int> value = ready.poll([] { FAIL() << "woken"; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 3);
  EXPECT_EQ(BlockingThreadPool::ready(std::string("x")).wait(), "x");
  EXPECT_EQ(SingleTasked::ready(4), 4);
}

TEST(Task, PollWakesWhenTheValueIsThere) {
  Gate gate;
  Task<int> task = BlockingThreadPool::run([opened = gate.opened] {
    opened.wait();
    return 5;
  });
  std::promise<void> woken;
  EXPECT_FALSE(task.poll([&] { woken.set_value(); }));
  gate.open.set_value();
  woken.get_future().wait();
  std::optional<int> value = task.poll([] {});
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 5);
}

TEST(Task, ComposedByCompletionOnTheWorkers) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> on_caller{false};
  // The first step finishes only once the chain is built, so that it completes there.
  Gate gate;
  Task<std::size_t> composed =
      BlockingThreadPool::run([opened = gate.opened] {
        opened.wait();
        return 6;
      })
          .then([&](int v) {
            on_caller = on_caller || std::this_thread::get_id() == caller;
            return BlockingThreadPool::run([v] { return std::to_string(v * 7); });
          })
          .then([&](std::string text) {
            on_caller = on_caller || std::this_thread::get_id() == caller;
            return text.size() + 10 * (text == "42");
          });
  gate.open.set_value();
  EXPECT_EQ(composed.wait(), 12u);
  EXPECT_FALSE(on_caller.load());

  // An exception of any step becomes the outcome.
  Task<int> failed = BlockingThreadPool::run([]() -> int {
                       throw std::runtime_error("first");
                     }).then([](int v) { return v + 1; });
  EXPECT_THROW(failed.wait(), std::runtime_error);
  Task<int> thrown = BlockingThreadPool::run([] { return 1; }).then([](int) -> Task<int> {
    throw std::runtime_error("next");
  });
  EXPECT_THROW(thrown.wait(), std::runtime_error);
}

// Each task is three steps whose next step starts where the last one ended; with far
// more tasks than threads all finish, on no more than the pool's threads.
TEST(Task, MoreMultiStepTasksThanThreadsFinish) {
  WorkerPool& small = pool_of(2);
  constexpr int kTasks = 40;
  std::vector<Task<int>> tasks;
  for (int i = 0; i < kTasks; ++i) {
    tasks.push_back(small
                        .run([i] {
                          std::this_thread::sleep_for(1ms);
                          return i;
                        })
                        .then([&small](int v) {
                          return small.run([v] {
                            std::this_thread::sleep_for(1ms);
                            return v * 2;
                          });
                        })
                        .then([&small](int v) { return small.run([v] { return v + 1; }); }));
  }
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(tasks[i].wait(), 2 * i + 1);
  EXPECT_EQ(small.thread_count(), 2u);
}

// Without a limit hit, a job that blocks does not hold up the others: a thread is
// started for a job when none is idle.
TEST(Task, ThreadsStartOnDemand) {
  WorkerPool& pool = pool_of(8);
  EXPECT_EQ(pool.thread_count(), 0u);
  Gate gate;
  std::vector<Task<int>> blocked;
  for (int i = 0; i < 3; ++i) {
    blocked.push_back(pool.run([opened = gate.opened] {
      opened.wait();
      return 0;
    }));
  }
  EXPECT_EQ(pool.run([] { return 1; }).wait(), 1);
  EXPECT_EQ(pool.thread_count(), 4u);
  gate.open.set_value();
  for (auto& task : blocked) task.wait();
}

TEST(Task, AbandonedBeforeItsStartTheJobNeverRuns) {
  WorkerPool& single = pool_of(1);
  Gate gate;
  Task<int> occupying = single.run([opened = gate.opened] {
    opened.wait();
    return 0;
  });
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> weak = captured;
  std::atomic<bool> ran{false};
  std::optional<Task<int>> skipped = single.run([&ran, captured = std::move(captured)] {
    ran = true;
    return 1;
  });
  skipped.reset();
  gate.open.set_value();
  EXPECT_EQ(occupying.wait(), 0);
  EXPECT_TRUE(eventually([&] { return weak.expired(); }));  // released unrun
  EXPECT_EQ(single.run([] { return 2; }).wait(), 2);
  EXPECT_FALSE(ran.load());
}

TEST(Task, AbandonedAfterItsStartTheResultIsDropped) {
  Gate gate;
  std::promise<void> started;
  std::promise<bool> saw_cancel;
  auto result = std::make_shared<int>(7);
  std::weak_ptr<int> weak_result = result;
  std::atomic<bool> called{false};
  std::optional<Task<std::shared_ptr<int>>> task = BlockingThreadPool::run(
      [&, opened = gate.opened, result = std::move(result)](const CancelToken& cancel) mutable {
        started.set_value();
        opened.wait();
        saw_cancel.set_value(cancel.cancelled());
        return std::move(result);
      });
  task->on_complete([&](TaskOutcome<std::shared_ptr<int>>) { called = true; });
  started.get_future().wait();
  task.reset();
  gate.open.set_value();
  EXPECT_TRUE(saw_cancel.get_future().get());  // ran on, told it was cancelled
  EXPECT_TRUE(eventually([&] { return weak_result.expired(); }));
  EXPECT_FALSE(called.load());
}

TEST(Task, CancelTokenStopsALongJobBetweenSteps) {
  std::promise<void> started;
  Task<int> task = BlockingThreadPool::run([&](const CancelToken& cancel) {
    started.set_value();
    int steps = 0;
    while (!cancel.cancelled()) {
      ++steps;
      std::this_thread::sleep_for(1ms);
    }
    return -steps;
  });
  started.get_future().wait();
  task.cancel();
  EXPECT_LE(task.wait(), 0);
  // The blocking flavour hands over a token that is never cancelled.
  EXPECT_FALSE(SingleTasked::run([](const CancelToken& cancel) { return cancel.cancelled(); }));
}

// A source that progresses only when polled: the value comes on the poll after a
// wake-up sent from another thread.
class PolledSource final : public TaskSource<int> {
 public:
  explicit PolledSource(int value) : value_(value) {}
  ~PolledSource() override {
    if (waker_.joinable()) waker_.join();
  }
  std::optional<int> poll(std::function<void()> wake) override {
    if (std::exchange(woken_once_, true)) return value_;
    waker_ = std::thread([wake = std::move(wake)] {
      std::this_thread::sleep_for(2ms);
      wake();
    });
    return std::nullopt;
  }

 private:
  int value_;
  bool woken_once_ = false;
  std::thread waker_;
};

TEST(Task, PolledSourcesComposeToo) {
  EXPECT_EQ(Task<int>(std::make_unique<PolledSource>(1)).wait(), 1);
  Task<int> composed = Task<int>(std::make_unique<PolledSource>(2)).then([](int v) {
    return Task<int>(std::make_unique<PolledSource>(v * 10));
  });
  EXPECT_EQ(composed.wait(), 20);
}

// Four threads become idle one after another; jobs then go to the one idle last, so a
// stream of jobs one after another stays on it, while overlapping jobs take them all.
TEST(WorkerPool, HandsAJobToTheWorkerIdleLast) {
  WorkerPool& pool = pool_of(8);
  constexpr std::size_t kThreads = 4;
  std::vector<Gate> gates(kThreads);
  std::vector<Task<std::thread::id>> held;
  for (Gate& gate : gates) {
    held.push_back(pool.run([opened = gate.opened] {
      opened.wait();
      return std::this_thread::get_id();
    }));
  }
  ASSERT_TRUE(eventually([&] { return pool.thread_count() == kThreads; }));
  std::thread::id last;
  for (std::size_t i = 0; i < kThreads; ++i) {
    gates[i].open.set_value();
    last = held[i].wait();
    ASSERT_TRUE(eventually([&] { return pool.idle_count() == i + 1; }));
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pool.run([] { return std::this_thread::get_id(); }).wait(), last) << i;
    ASSERT_TRUE(eventually([&] { return pool.idle_count() == kThreads; }));
  }

  Gate gate;
  std::atomic<std::size_t> running{0};
  std::vector<Task<int>> overlapping;
  for (std::size_t i = 0; i < kThreads; ++i) {
    overlapping.push_back(pool.run([&running, opened = gate.opened] {
      ++running;
      opened.wait();
      return 0;
    }));
  }
  EXPECT_TRUE(eventually([&] { return running.load() == kThreads; }));
  gate.open.set_value();
  for (auto& task : overlapping) task.wait();
  EXPECT_EQ(pool.thread_count(), kThreads);
}

// Jobs submitted from several threads and from jobs, to pools of a few threads, are
// all taken: none waits in the queue while a worker sleeps.
TEST(WorkerPool, NoJobIsLeftWhileAWorkerIsIdle) {
  for (const std::size_t limit : {1u, 2u, 3u}) {
    WorkerPool& pool = pool_of(limit);
    auto done = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t) {
      submitters.emplace_back([&] {
        std::vector<Task<int>> tasks;
        for (int i = 0; i < 250; ++i) {
          tasks.push_back(pool.run([&pool, done, i] {
            if (i % 2 == 0) pool.submit([done] { ++*done; });
            return i;
          }));
        }
        for (int i = 0; i < 250; ++i) EXPECT_EQ(tasks[i].wait(), i);
      });
    }
    for (std::thread& t : submitters) t.join();
    EXPECT_TRUE(eventually([&] { return done->load() == 4 * 125; })) << limit;
    EXPECT_TRUE(eventually([&] { return pool.idle_count() == pool.thread_count(); })) << limit;
    EXPECT_LE(pool.thread_count(), limit);
  }
}

TEST(WorkerPool, TellsItsWorkersFromOtherThreads) {
  WorkerPool& own = pool_of(1);
  EXPECT_FALSE(WorkerPool::on_worker_thread()) << "the caller";
  bool plain = true;
  std::thread([&] { plain = WorkerPool::on_worker_thread(); }).join();
  EXPECT_FALSE(plain) << "a thread of no pool";
  EXPECT_TRUE(own.run([] { return WorkerPool::on_worker_thread(); }).wait()) << "own pool";
  EXPECT_TRUE(BlockingThreadPool::run([] { return WorkerPool::on_worker_thread(); }).wait())
      << "shared pool";
  EXPECT_FALSE(Task<int>::ready(0).then([](int) { return WorkerPool::on_worker_thread(); }).wait())
      << "a step run at once on the caller";
}

#ifdef QUORLITH_CHECKED
// A job waiting for another job of a one-thread pool would wait for ever; the check stops
// every wait on a worker, also one that would return at once.
TEST(TaskDeathTest, WaitOnAWorkerStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      pool_of(1).run([] { return Task<int>::ready(1).wait(); }).wait(),
      "Task::wait\\(\\) on a worker-pool thread: a pool job must not wait for another task");
}
#endif

TEST(WorkerPool, ThreadLimitFromText) {
  const struct {
    const char* text;
    std::size_t limit;
  } cases[] = {
      {nullptr, 500},   {"", 500},
      {"abc", 500},     {"12x", 500},
      {" 5", 500},      {"+", 500},
      {"0", 1},         {"1", 1},
      {"42", 42},       {"+7", 7},
      {"-3", 1},        {"10000", 10000},
      {"10001", 10000}, {"99999999999999999999999999", 10000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thread_limit_from_text(c.text), c.limit) << (c.text ? c.text : "(missing)");
  }
  EXPECT_EQ(WorkerPool(0).thread_limit(), 1u);
  EXPECT_EQ(WorkerPool(20000).thread_limit(), 10000u);
  EXPECT_EQ(WorkerPool().thread_limit(), 500u);
}

}  // namespace
}  // namespace quorlith::asyncs

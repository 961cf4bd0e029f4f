// The shared pool across fork(): a child of a process whose pool has threads, idle or
// busy with a job queued behind them, starts with none, never runs the parent's queued
// job, and runs its own jobs on threads it starts. The shared pool is set up once per
// process, so each case runs in a process of its own (WorkerPoolForkChild.Run).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asyncs/flavour.h"
#include "asyncs/task.h"
#include "asyncs/worker_pool.h"
#include "support/child_case.h"
#include "support/eventually.h"

namespace quorlith::asyncs {
namespace {

using namespace std::chrono_literals;
using quorlith::testing::child_case;
using quorlith::testing::eventually;
using quorlith::testing::fork_running;
using quorlith::testing::report;
using quorlith::testing::run_child_case;
using quorlith::testing::wait_for_child;

constexpr std::size_t kThreadLimit = 2;

// Well within the minute a child of fork() is waited for.
constexpr auto kPatience = 30s;

// Jobs that finish once `count` of them run side by side; false when they never do.
Task<bool> meeting(const std::shared_ptr<std::atomic<std::size_t>>& met, std::size_t count) {
  return BlockingThreadPool::run([met, count] {
    ++*met;
    return eventually([&] { return met->load() >= count; }, kPatience);
  });
}

// What the child of the fork finds, as its exit status.
enum ChildStatus {
  kAllWell = 0,
  kParentsThreadsCounted = 10,
  kNoTwoThreads = 11,
  kChainFailed = 12,
  kParentsJobRan = 13,
  kThreadsBeyondTheLimit = 14,
};

int in_the_child(const std::atomic<bool>& parents_job_ran) {
  WorkerPool& pool = WorkerPool::shared();
  if (pool.thread_count() != 0) return kParentsThreadsCounted;
  auto met = std::make_shared<std::atomic<std::size_t>>(0);
  Task<bool> first = meeting(met, kThreadLimit);
  Task<bool> second = meeting(met, kThreadLimit);
  Task<int> chained = BlockingThreadPool::run([] { return 20; }).then([](int v) {
    return BlockingThreadPool::run([v] { return v + 1; });
  });
  if (!first.wait() || !second.wait()) return kNoTwoThreads;
  if (chained.wait() != 21) return kChainFailed;
  if (parents_job_ran.load()) return kParentsJobRan;
  if (pool.thread_count() != kThreadLimit) return kThreadsBeyondTheLimit;
  return kAllWell;
}

struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(WorkerPoolForkChild, Run) {
  const std::optional<std::string> name = child_case();
  if (!name) GTEST_SKIP() << "runs only as a child of WorkerPoolFork";
  ASSERT_TRUE(WorkerPool::set_thread_limit(kThreadLimit));
  WorkerPool& pool = WorkerPool::shared();

  // Both threads started, then idle.
  auto met = std::make_shared<std::atomic<std::size_t>>(0);
  Task<bool> first = meeting(met, kThreadLimit);
  Task<bool> second = meeting(met, kThreadLimit);
  ASSERT_TRUE(first.wait() && second.wait());
  ASSERT_TRUE(eventually([&] { return pool.idle_count() == kThreadLimit; }, kPatience));

  // In flight: one job ("one busy"), or both threads and one job queued behind them.
  const std::size_t busy = *name == "one busy" ? 1 : kThreadLimit;
  Gate gate;
  auto started = std::make_shared<std::atomic<std::size_t>>(0);
  std::vector<Task<int>> in_flight;
  for (std::size_t i = 0; i < busy; ++i) {
    in_flight.push_back(BlockingThreadPool::run([started, opened = gate.opened] {
      ++*started;
      opened.wait();
      return 1;
    }));
  }
  ASSERT_TRUE(eventually([&] { return started->load() == busy; }, kPatience));
  static std::atomic<bool> queued_job_ran{false};
  std::optional<Task<int>> queued;
  if (busy == kThreadLimit) {
    queued.emplace(BlockingThreadPool::run([] {
      queued_job_ran = true;
      return 2;
    }));
  }

  const pid_t child = fork_running([] { return in_the_child(queued_job_ran); });
  gate.open.set_value();
  for (Task<int>& task : in_flight) EXPECT_EQ(task.wait(), 1);
  if (queued) {
    EXPECT_EQ(queued->wait(), 2);  // the parent's queue runs on in the parent
  }
  report("child " + wait_for_child(child, 60s));
}

TEST(WorkerPoolFork, ChildStartsWithAnEmptyPool) {
  // ThreadSanitizer refuses new threads after a fork of a process with threads unless told.
  const char* tsan = std::getenv("TSAN_OPTIONS");
  const std::string tsan_options = std::string(tsan ? tsan : "") + " die_after_fork=0";
  for (const char* name : {"one busy", "all busy, one queued"}) {
    EXPECT_EQ(run_child_case("WorkerPoolForkChild.Run", name, {{"TSAN_OPTIONS", tsan_options}}),
              std::vector<std::string>{"child exit 0"})
        << name;
  }
}

}  // namespace
}  // namespace quorlith::asyncs

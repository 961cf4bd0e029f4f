// Releasing on the background thread, also in a child of fork() whose parent's
// releasing thread was busy with an object and had another queued. The releasing
// thread starts once per process, so the case runs in a process of its own
// (DeferredReleaseChild.Run).

#include "core/infer/deferred_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_case.h"
#include "support/eventually.h"

namespace quorlith {
namespace {

using namespace std::chrono_literals;
using testing::child_case;
using testing::eventually;
using testing::fork_running;
using testing::report;
using testing::run_child_case;
using testing::wait_for_child;

// Well within the minute a child of fork() is waited for.
constexpr auto kPatience = 30s;

bool released_elsewhere(const std::shared_ptr<std::atomic<bool>>& seen) {
  return eventually([&] { return seen->load(); }, kPatience);
}

// An object whose release marks `seen` from a thread other than the caller's, after
// marking `holding` and waiting for `hold` when given.
std::shared_ptr<void> marking(std::shared_ptr<std::atomic<bool>> seen,
                              std::shared_future<void> hold = {},
                              std::shared_ptr<std::atomic<bool>> holding = nullptr) {
  const auto caller = std::this_thread::get_id();
  return std::shared_ptr<void>(new int(0), [seen, caller, hold, holding](int* p) {
    if (holding) *holding = true;
    if (hold.valid()) hold.wait();
    delete p;
    if (std::this_thread::get_id() != caller) *seen = true;
  });
}

TEST(DeferredReleaseChild, Run) {
  if (!child_case()) GTEST_SKIP() << "runs only as a child of DeferredRelease";
  // The thread is busy with one object and has a second one queued.
  std::promise<void> gate;
  auto busy = std::make_shared<std::atomic<bool>>(false);
  auto queued = std::make_shared<std::atomic<bool>>(false);
  auto holding = std::make_shared<std::atomic<bool>>(false);
  release_later(marking(busy, gate.get_future().share(), holding));
  ASSERT_TRUE(eventually([&] { return holding->load(); }, kPatience));
  release_later(marking(queued));

  const pid_t child = fork_running([queued] {
    auto own = std::make_shared<std::atomic<bool>>(false);
    release_later(marking(own));
    if (!released_elsewhere(own)) return 1;
    return queued->load() ? 2 : 0;  // the parent's queue stays the parent's
  });
  gate.set_value();
  EXPECT_TRUE(released_elsewhere(busy));
  EXPECT_TRUE(released_elsewhere(queued));
  report("child " + wait_for_child(child, 60s));
}

TEST(DeferredRelease, OnAThreadOfItsOwnAlsoInAChildOfFork) {
  const char* tsan = std::getenv("TSAN_OPTIONS");
  const std::string tsan_options = std::string(tsan ? tsan : "") + " die_after_fork=0";
  EXPECT_EQ(run_child_case("DeferredReleaseChild.Run", "fork", {{"TSAN_OPTIONS", tsan_options}}),
            std::vector<std::string>{"child exit 0"});
}

}  // namespace
}  // namespace quorlith

/*
 * Checks the count of core locks each thread holds, and that log records made under such a lock
 * are held back until the thread has none left. The locks are taken through the standard lock
 * types and given up by unlocking or by waiting on a condition variable. A sink that reports a
 * failure when called under a core lock guards the second part, and is itself tested last.
 */
#include "asyncs/core_mutex.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "support/lock_checked_sink.h"

namespace quorlith {
namespace {

TEST(CoreMutex, CountsTheCoreLocksThisThreadHolds) {
  CoreMutex a;
  CoreMutex b;
  EXPECT_EQ(core_locks_held(), 0u);
  {
    std::lock_guard first(a);
    EXPECT_EQ(core_locks_held(), 1u);
    std::unique_lock second(b, std::try_to_lock);
    ASSERT_TRUE(second.owns_lock());
    EXPECT_EQ(core_locks_held(), 2u);
    std::thread([&] {
      EXPECT_EQ(core_locks_held(), 0u);  // per thread
      // The outer thread holds a, so this try must fail.
      EXPECT_FALSE(std::unique_lock(a, std::try_to_lock).owns_lock());
      EXPECT_EQ(core_locks_held(), 0u);  // a failed try takes nothing
    }).join();
    second.unlock();
    EXPECT_EQ(core_locks_held(), 1u);
    // A mark counts like a lock without being given a mutex: 1 + 1 = 2.
    const CoreLockMark mark;
    EXPECT_EQ(core_locks_held(), 2u);
  }
  EXPECT_EQ(core_locks_held(), 0u);

  // A wait lets go of the lock, and of its count, meanwhile.
  std::condition_variable_any changed;
  bool ready = false;
  std::thread setter([&] {
    std::lock_guard lock(a);
    ready = true;
    changed.notify_all();
  });
  {
    std::unique_lock lock(a);
    // The predicate also covers a setter that ran before this wait, whose notification would
    // otherwise be missed.
    changed.wait(lock, [&] { return ready; });
    EXPECT_EQ(core_locks_held(), 1u);
  }
  setter.join();
  EXPECT_EQ(core_locks_held(), 0u);
}

TEST(CoreMutex, RecordsUnderALockAreWrittenAfterIt) {
  CoreMutex outer;
  CoreMutex inner;
  std::vector<std::string> messages;
  testing::LockCheckedSink sink([&](const log::Record& r) { messages.emplace_back(r.message); },
                                log::Level::Info);
  {
    std::lock_guard first(outer);
    log::warn("t", "first");
    {
      std::unique_lock second(inner);
      log::info("t", "second");
      log::debug("t", "above the level");
    }
    // Releasing inner only brought the count from 2 to 1.
    EXPECT_TRUE(messages.empty());  // the outer lock is still held
    {
      const CoreLockMark guard;
      log::info("t", "third");
    }
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "second", "third"}));

  // A wait lets go of the lock, and the records so far are written meanwhile.
  messages.clear();
  std::condition_variable_any changed;
  bool ready = false;
  // Taken before the setter starts, so the setter can get in only once the wait lets go.
  std::unique_lock lock(outer);
  log::warn("t", "before the wait");
  std::thread setter([&] {
    std::lock_guard setting(outer);
    ready = true;
    changed.notify_all();
  });
  changed.wait(lock, [&] { return ready; });
  EXPECT_EQ(messages, std::vector<std::string>{"before the wait"});
  lock.unlock();
  setter.join();
}

TEST(LockCheckedSink, FailsARecordThatArrivesUnderACoreLock) {
  CoreMutex mutex;
  const log::Sink checked = testing::lock_checked({});
  const log::Record record{log::Level::Warn, "t", "too early"};
  // No lock is held yet, so the same record passes without a failure.
  checked(record);
  std::lock_guard lock(mutex);
  // The sink is called directly, past the logger that would hold the record back. The macro passes
  // only if this call reports a failure containing the text.
  EXPECT_NONFATAL_FAILURE(checked(record), "too early");
}

}  // namespace
}  // namespace quorlith

/*
 * Tests the read-only file, the two execution flavours and the worker pool they share. Most
 * flavour tests record the thread, or whether it is a worker, from inside each step and compare
 * that with the caller afterwards. Those records are plain variables without a lock: the steps of
 * a chain follow one another, and the test reads them only once the outcome is there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "asyncs/flavour.h"
#include "asyncs/ro_file.h"
#include "asyncs/worker_pool.h"

namespace quorlith::asyncs {
namespace {

// A file with the given bytes that lives as long as the object; destroying it early deletes the
// file in the middle of a test.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) {
    // mkstemp writes the unique name over the X's, so this must be a writable array and not a
    // literal.
    char name[] = "/tmp/ql_ro_file_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The descriptor was needed only to claim the name; write_file goes by the path.
    close(fd);
    path_ = name;
    EXPECT_TRUE(write_file(path_, bytes).ok());
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads up to n bytes and returns just those delivered, so a short read shows as a shorter string.
// A failed read is reported and gives an empty one.
std::string read_n(RoFile& f, std::size_t n) {
  std::string out(n, '\0');
  CauseOr<std::size_t> got = f.read(out.data(), n);
  EXPECT_TRUE(got.ok());
  out.resize(got.ok() ? *got : 0);
  return out;
}

TEST(RoFile, RelativeSeekCountsFromTheConsumedPosition) {
  TempFile tmp("0123456789abcdefghij");
  CauseOr<RoFile> file = RoFile::open(tmp.path());
  ASSERT_TRUE(file);
  EXPECT_EQ(read_n(*file, 10), "0123456789");
  // 10 bytes were handed out, so 10 - 5 = 5, however far the file may have read ahead.
  EXPECT_EQ(*file->seek(RoFile::Whence::Current, -5), 5u);
  EXPECT_EQ(read_n(*file, 3), "567");
  // Asks for 100 and gets the 12 bytes from 8 to the end; the read after it finds the end and
  // gives 0 bytes without an error.
  EXPECT_EQ(read_n(*file, 100), "89abcdefghij");
  EXPECT_EQ(read_n(*file, 4), "");
  EXPECT_EQ(*file->seek(RoFile::Whence::Start, 2), 2u);
  EXPECT_EQ(read_n(*file, 2), "23");
  // 20 bytes in all, so 20 - 3 = 17, and only three are left to read.
  EXPECT_EQ(*file->seek(RoFile::Whence::End, -3), 17u);
  EXPECT_EQ(read_n(*file, 5), "hij");
  // 20 - 100 would lie before the start: the seek fails and the position stays at 20.
  EXPECT_FALSE(file->seek(RoFile::Whence::Current, -100));
  EXPECT_EQ(file->position(), 20u);
  std::string at(4, '\0');
  // read_at takes its own offset, so it delivers bytes 16 to 19 although the position is at the
  // end.
  EXPECT_EQ(*file->read_at(16, at.data(), 4), 4u);
  EXPECT_EQ(at, "ghij");
}

TEST(RoFile, OthersMayWriteAndDeleteMeanwhile) {
  auto tmp = std::make_unique<TempFile>("old");
  CauseOr<RoFile> file = RoFile::open(tmp->path());
  ASSERT_TRUE(file);
  // The file is already open but nothing has been read from it. The new bytes show through it only
  // because write_file changes the same file instead of putting another in its place.
  ASSERT_TRUE(write_file(tmp->path(), "newer").ok());
  EXPECT_EQ(read_n(*file, 10), "newer");
  tmp.reset();  // deleted; the open file still reads
  EXPECT_EQ(*file->seek(RoFile::Whence::Start, 0), 0u);
  EXPECT_EQ(read_n(*file, 10), "newer");
  EXPECT_TRUE(file->close().ok());
  // After close even a read of no bytes fails, so the null buffer is never written to.
  EXPECT_FALSE(file->read_at(0, nullptr, 0));
}

TEST(RoFile, OpenFailuresAreCauses) {
  CauseOr<RoFile> missing = RoFile::open("/nonexistent/ql/file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error()->message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(RoFile::open("/tmp"));
  // The explicit length 3 keeps the zero byte in the path. A system call would stop at it and open
  // "a" instead, so such a path has to be refused.
  EXPECT_FALSE(read_file(std::string("a\0b", 3)));
}

TEST(Flavours, RunTheSameOperationInlineOrOnThePool) {
  TempFile tmp("bytes");
  const auto caller = std::this_thread::get_id();
  std::thread::id where;
  auto op = [&] {
    where = std::this_thread::get_id();
    return read_file(tmp.path());
  };
  // op is passed as an lvalue and used again for the pool below, so both flavours run the very
  // same callable.
  EXPECT_EQ(*SingleTasked::run(op), "bytes");
  EXPECT_EQ(where, caller);
  Task<CauseOr<std::string>> later = BlockingThreadPool::run(op);
  EXPECT_EQ(*later.wait(), "bytes");
  // Read only after wait, when the worker has finished writing it.
  EXPECT_NE(where, caller);
  EXPECT_EQ(debug_text(FlavourMarker<SingleTasked>{}),
            "Marker<quorlith_core::asyncs::SingleTasked>");
  EXPECT_EQ(debug_text(FlavourMarker<BlockingThreadPool>{}),
            "Marker<quorlith_core::asyncs::BlockingThreadPool>");
}

// An operation of two steps, written once: the blocking form is sequential code on the
// calling thread, the pool's a chain whose later steps never run on the caller, and a
// failure skips the steps after it in both.
template <class Flavour>
InFlavour<Flavour, CauseOr<std::string>> two_steps(int value, std::vector<bool>* on_worker) {
  // Each step that runs adds one entry to on_worker, so its size tells how many ran and its values
  // where. The first step doubles: 21 gives 42, then "42", while -1 ends in the cause.
  return Flavour::and_then(Flavour::start([value, on_worker]() -> CauseOr<int> {
                             on_worker->push_back(WorkerPool::on_worker_thread());
                             if (value < 0) return make_cause("negative");
                             return value * 2;
                           }),
                           [on_worker](int doubled) {
                             on_worker->push_back(WorkerPool::on_worker_thread());
                             // ready wraps a plain value as a finished step of the flavour, so
                             // this continuation is composed on something that has already ended.
                             return Flavour::then(Flavour::ready(doubled), [](int v) {
                               return CauseOr<std::string>(std::to_string(v));
                             });
                           });
}

TEST(Flavours, StepsComposeInTheFlavour) {
  std::vector<bool> blocking;
  EXPECT_EQ(*two_steps<SingleTasked>(21, &blocking), "42");
  EXPECT_EQ(blocking, (std::vector<bool>{false, false}));
  // The vector is used again: two entries from the call above and one from this failing first step
  // make 3.
  EXPECT_EQ(two_steps<SingleTasked>(-1, &blocking).error()->message(), "negative");
  EXPECT_EQ(blocking.size(), 3u);  // the second step did not run

  // Called from outside the pool, every step runs on a worker, also one composed on a
  // step that has already ended.
  std::vector<bool> pooled;
  EXPECT_EQ(*two_steps<BlockingThreadPool>(21, &pooled).wait(), "42");
  EXPECT_EQ(pooled, (std::vector<bool>{true, true}));
  EXPECT_TRUE(BlockingThreadPool::then(Task<int>::ready(1), [](int) {
                return WorkerPool::on_worker_thread();
              }).wait());
  std::vector<bool> failed;
  EXPECT_EQ(two_steps<BlockingThreadPool>(-1, &failed).wait().error()->message(), "negative");
  EXPECT_EQ(failed.size(), 1u);

  // On a worker the steps go on at once, on that thread.
  std::vector<bool> nested;
  auto outer = BlockingThreadPool::run([&] {
    const auto worker = std::this_thread::get_id();
    // poll does not block, so inner holds an outcome only if both steps have already run by the
    // time two_steps returned.
    std::optional<CauseOr<std::string>> inner =
        two_steps<BlockingThreadPool>(21, &nested).poll([] {});
    return inner && **inner == "42" && std::this_thread::get_id() == worker;
  });
  EXPECT_TRUE(outer.wait());
  EXPECT_EQ(nested, (std::vector<bool>{true, true}));
}

TEST(Flavours, StepsHereRunTheLightStepsOnTheCaller) {
  // Under StepsHere the steps run on the calling thread, up to the first job; the job's
  // own continuations stay on the pool; a failure is the task's outcome at once.
  const auto caller = std::this_thread::get_id();
  // The three entries stand for first, second and last, in that order.
  std::vector<std::thread::id> where;
  auto first = [&]() -> CauseOr<int> {
    where.push_back(std::this_thread::get_id());
    return 1;
  };
  auto last = [&](int two) -> CauseOr<int> {
    where.push_back(std::this_thread::get_id());
    return two;
  };
  auto second = [&](int one) {
    where.push_back(std::this_thread::get_id());
    auto job = BlockingThreadPool::run([one] { return one + 1; });
    // Most likely done before its step is composed: that step is still the pool's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return BlockingThreadPool::then(std::move(job), last);
  };
  // The lambda bounds the scope: StepsHere is in force while the chain is composed and has ended
  // before the wait below.
  Task<CauseOr<int>> task = [&] {
    BlockingThreadPool::StepsHere here;
    return BlockingThreadPool::and_then(BlockingThreadPool::start(first), second);
  }();
  // first gives 1, the job adds 1, and last passes the 2 through.
  EXPECT_EQ(*task.wait(), 2);
  ASSERT_EQ(where.size(), 3u);
  EXPECT_EQ(where[0], caller);
  EXPECT_EQ(where[1], caller);
  EXPECT_NE(where[2], caller);

  std::vector<bool> failed;
  std::optional<CauseOr<std::string>> at_once;
  {
    BlockingThreadPool::StepsHere here;
    // No wait here: the failing first step runs on this thread while the chain is composed, so a
    // single poll must find the outcome.
    at_once = two_steps<BlockingThreadPool>(-1, &failed).poll([] {});
  }
  ASSERT_TRUE(at_once.has_value());
  EXPECT_EQ(at_once->error()->message(), "negative");
  EXPECT_FALSE(BlockingThreadPool::StepsHere::active());
  std::vector<bool> pooled;  // and without it, off the pool, the first step is a job again
  EXPECT_EQ(*two_steps<BlockingThreadPool>(21, &pooled).wait(), "42");
  EXPECT_EQ(pooled, (std::vector<bool>{true, true}));
}

TEST(WorkerPool, ResultsExceptionsAndCallbacks) {
  WorkerPool& pool = WorkerPool::shared();
  std::vector<Task<int>> results;
  for (int i = 0; i < 64; ++i) results.push_back(pool.run([i] { return i * i; }));
  // Waits in the order of submission, whatever order the jobs end in; each task must carry its own
  // result.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(results[i].wait(), i * i);
  EXPECT_GE(pool.thread_count(), 1u);
  EXPECT_LE(pool.thread_count(), pool.thread_limit());
  // The limit is refused once the pool has started, which the jobs above have made sure of.
  EXPECT_FALSE(WorkerPool::set_thread_limit(1));  // already running

  auto failing = pool.run([]() -> int { throw std::runtime_error("x"); });
  EXPECT_THROW(failing.wait(), std::runtime_error);

  std::promise<std::string> seen;
  auto callback = pool.run([]() -> int { throw std::runtime_error("boom"); });
  callback.on_complete([&](TaskOutcome<int> outcome) {
    try {
      // get gives the value or throws the job's exception again, so a callback learns of a failure
      // only by calling it.
      std::move(outcome).get();
      seen.set_value("value");
    } catch (const std::exception& e) {
      seen.set_value(e.what());
    }
  });
  // Blocks until the callback has reported, since on_complete itself gives nothing to wait for.
  EXPECT_EQ(seen.get_future().get(), "boom");
}

// Records where and whether it was destroyed, after a pause that gives a waiting caller
// every chance to run ahead of a release that comes too late.
struct Release {
  std::atomic<bool> done{false};
  std::thread::id thread;
};
struct SlowRelease {
  explicit SlowRelease(std::shared_ptr<Release> release) : release(std::move(release)) {}
  // With copying ruled out, one object at a time owns the release, and its destruction is the one
  // that counts.
  SlowRelease(const SlowRelease&) = delete;
  SlowRelease(SlowRelease&& other) noexcept = default;
  ~SlowRelease() {
    // A moved-from object has a null pointer and records nothing, so moving the job into the
    // pool's queue does not count as its release.
    if (!release) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Written before done is set, so whoever sees done as true also sees the thread.
    release->thread = std::this_thread::get_id();
    release->done.store(true);
  }
  std::shared_ptr<Release> release;
};

// A job's captures are released on the worker, before its outcome is seen.
TEST(WorkerPool, JobIsReleasedOnTheWorkerBeforeItsOutcomeIsSeen) {
  WorkerPool& pool = WorkerPool::shared();
  const auto caller = std::this_thread::get_id();
  const auto check = [&](const std::shared_ptr<Release>& release, const std::string& name) {
    // Both checks are needed: a thread id that was never set also differs from the caller's, so
    // the second proves something only if done is true.
    EXPECT_TRUE(release->done.load()) << name;
    EXPECT_NE(release->thread, caller) << name;
  };
  for (const bool throws : {false, true}) {
    const std::string name = throws ? "exception" : "value";
    {
      auto release = std::make_shared<Release>();
      // hold lives in the closure itself, so it is destroyed only when the pool lets go of the
      // job. It also makes the closure move-only.
      auto result = pool.run([hold = SlowRelease(release), throws]() -> int {
        if (throws) throw std::runtime_error("x");
        return 1;
      });
      try {
        // Only the moment of the outcome matters; the exception is expected in the throwing round
        // and dropped.
        result.wait();
      } catch (const std::runtime_error&) {
      }
      check(release, "WorkerPool::run, " + name);
    }
    {
      auto release = std::make_shared<Release>();
      // The same check through the flavour's entry point instead of the pool's own.
      auto result = BlockingThreadPool::run([hold = SlowRelease(release), throws] {
        if (throws) throw std::runtime_error("x");
        return 0;
      });
      try {
        result.wait();
      } catch (const std::runtime_error&) {
      }
      check(release, "BlockingThreadPool::run, " + name);
    }
    {
      auto release = std::make_shared<Release>();
      std::promise<bool> seen;
      // Held through a shared_ptr this time, which makes the closure copyable: a copy left behind
      // anywhere would delay the release and fail the test.
      auto task = pool.run([hold = std::make_shared<SlowRelease>(release), throws]() -> int {
        if (throws) throw std::runtime_error("x");
        return 1;
      });
      task.on_complete(
          [&seen, release](TaskOutcome<int>) { seen.set_value(release->done.load()); });
      EXPECT_TRUE(seen.get_future().get()) << "on_complete, " << name;
      check(release, "on_complete, " + name);
    }
  }
}

}  // namespace
}  // namespace quorlith::asyncs

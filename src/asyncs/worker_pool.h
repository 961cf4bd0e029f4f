#pragma once

// The pool of blocking worker threads that the asyncio flavour sends its blocking steps
// to. Threads start on demand, one whenever a job is queued and no thread is idle, up to
// the thread limit, and live until the process ends: jobs may block on locks and files,
// so the limit is far above the number of cores.
//
// A job goes to the worker that became idle last, so that a stream of jobs one after
// another stays on one thread whose caches are warm, while jobs that overlap spread over
// as many threads as they need.
//
//   Task<int> t = WorkerPool::shared().run([] { return 1; });   // see asyncs/task.h
//   WorkerPool::shared().submit([] { ... });                     // fire and forget
//
// A job never waits for another pool job (compose tasks with `then` instead), so any
// limit, however small, makes progress. Checked builds stop at a `Task::wait()` on a
// worker (task.h).

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "asyncs/core_mutex.h"
#include "asyncs/fork_guard.h"
#include "asyncs/task.h"

namespace quorlith::asyncs {

namespace detail {
extern thread_local bool on_pool_worker;
extern thread_local std::size_t jobs_submitted_here;
}  // namespace detail

inline constexpr std::size_t kDefaultThreadLimit = 500;
inline constexpr std::size_t kMinThreadLimit = 1;
inline constexpr std::size_t kMaxThreadLimit = 10000;
// The environment variable that the asyncio API reads the thread limit from.
inline constexpr const char* kThreadLimitVariable = "QUORLITH_CORE_MAX_BLOCKING_THREADS";

// The limit a value of that variable asks for: a decimal integer clamped to 1..10000
// (0 gives 1); missing (null) or unparsable gives 500.
std::size_t thread_limit_from_text(const char* text);

class WorkerPool {
 public:
  using Job = std::function<void()>;

  explicit WorkerPool(std::size_t thread_limit = kDefaultThreadLimit);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process-wide pool. Never destroyed: workers may still be blocked in jobs when
  // the process ends. A child made by fork() starts with an empty shared pool: the
  // parent's threads are not there, and the parent's queued jobs are kept, never run
  // nor destroyed; jobs submitted in the child start threads of its own.
  static WorkerPool& shared();

  // Sets the shared pool's thread limit, clamped to 1..10000. Takes effect only before
  // the pool's first job; returns whether it did.
  static bool set_thread_limit(std::size_t limit);
  // The same from the environment variable above.
  static bool set_thread_limit_from_environment();

  // Queues `job`. A job must not throw (`run` passes exceptions on). Throws
  // std::system_error when no worker thread exists and none can be started,
  // std::bad_alloc when out of memory; nothing is queued then.
  void submit(Job job);

  // Runs `job()`, or `job(token)` when it takes a `const CancelToken&`, as a task. The
  // job, with all it captured, is released on the worker before its outcome is
  // delivered; a job whose task was abandoned before it started is released unrun.
  template <class F>
  auto run(F&& job) {
    using Job = std::decay_t<F>;
    using R = typename Pending<Job>::Result;
    static_assert(!std::is_void_v<R>, "a pool job returns a value");
    auto pending = std::make_shared<Pending<Job>>(std::forward<F>(job));
    Task<R> task(pending->state, pending->token);
    submit([pending] { pending->run(); });
    return task;
  }

  std::size_t thread_limit() const;
  std::size_t thread_count() const;
  // The workers waiting for a job.
  std::size_t idle_count() const;

  // Whether the calling thread is a worker of a pool (of any WorkerPool).
  static bool on_worker_thread() noexcept { return detail::on_pool_worker; }
  // How many jobs the calling thread has queued (on any WorkerPool) so far.
  static std::size_t jobs_submitted_here() noexcept { return detail::jobs_submitted_here; }

 private:
  // A job, its token and the state of its task.
  template <class F>
  struct Pending {
    static constexpr bool kTakesToken = std::is_invocable_v<F&, const CancelToken&>;
    using Result =
        typename std::conditional_t<kTakesToken, std::invoke_result<F&, const CancelToken&>,
                                    std::invoke_result<F&>>::type;

    template <class G>
    explicit Pending(G&& job)
        : job(std::in_place, std::forward<G>(job)),
          state(std::make_shared<detail::TaskState<Result>>()) {}

    // Runs the job once unless abandoned, releases it, then delivers the outcome.
    void run() {
      if (!state->begin()) {
        job.reset();
        return;
      }
      std::optional<TaskOutcome<Result>> outcome;
      try {
        if constexpr (kTakesToken) {
          outcome.emplace(
              TaskOutcome<Result>::value((*job)(static_cast<const CancelToken&>(token))));
        } else {
          outcome.emplace(TaskOutcome<Result>::value((*job)()));
        }
      } catch (...) {
        outcome.emplace(TaskOutcome<Result>::failure(std::current_exception()));
      }
      job.reset();
      state->complete(std::move(*outcome));
    }

    std::optional<F> job;
    CancelToken token;
    std::shared_ptr<detail::TaskState<Result>> state;
  };

  // An idle worker's own wake-up: `submit` hands it its next job.
  struct Worker {
    std::condition_variable_any wake;
    Job job;
    bool handed = false;
  };

  void work(Worker& self);

  // Around fork() (fork_guard.h): the shared pool's lock is held across it, and the
  // child forgets the parent's threads, with their wake-ups.
  friend class ForkGuard<WorkerPool>;
  CoreMutex& fork_mutex() noexcept { return mutex_; }
  void forget_parent_threads() noexcept;

  mutable CoreMutex mutex_;
  // Jobs no worker has taken yet. Never while a worker is idle.
  std::list<Job> jobs_;
  // In a child of fork(): the jobs its parent had queued, never run.
  std::list<Job> parents_jobs_;
  // The idle workers, the most recently idle last; room for every thread is reserved.
  std::vector<Worker*> idle_;
  std::size_t thread_limit_;
  std::size_t threads_ = 0;
  // Started threads that have not yet looked at the queue; each takes a job from it.
  std::size_t starting_ = 0;
  bool started_ = false;
};

}  // namespace quorlith::asyncs

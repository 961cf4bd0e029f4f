#pragma once

// The process-wide pool of blocking worker threads that the asyncio flavour sends its
// blocking steps to. Threads start on first use (as many as the hardware has, at most
// the configured limit) and live until the process ends.
//
//   WorkerPool::shared().submit([] { ... });                  // fire and forget
//   std::future<int> f = WorkerPool::shared().submit_for_result([] { return 1; });
//   WorkerPool::shared().submit_with_callback(job, [](Outcome) { ... });

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlith::asyncs {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  static WorkerPool& shared();

  // Upper limit on the number of worker threads (0: no limit beyond the hardware).
  // Takes effect only before the pool's first job; returns whether it did.
  static bool set_thread_limit(std::size_t limit);

  // Queues `job`. A job must not throw (submit_for_result wraps exceptions). Throws
  // std::system_error when no worker thread can be started, std::bad_alloc when out of
  // memory; nothing is queued then.
  void submit(Job job);

  // The job's value or exception arrives through the future. The job, with all it
  // captured, is released on the worker before the outcome is delivered.
  template <class F>
  std::future<std::invoke_result_t<std::decay_t<F>&>> submit_for_result(F&& job) {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto pending = std::make_shared<Pending<std::decay_t<F>, R>>(std::forward<F>(job));
    std::future<R> result = pending->promise.get_future();
    submit([pending] { pending->run(); });
    return result;
  }

  // Runs `job` and then `done(result)` on the worker thread; `done` receives the value
  // or, when `job` threw, the exception. `job` is released before `done` runs.
  template <class F, class Done>
  void submit_with_callback(F&& job, Done&& done) {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto pending = std::make_shared<Pending<std::decay_t<F>, R>>(std::forward<F>(job));
    submit([pending, done = std::forward<Done>(done)]() mutable {
      std::future<R> outcome = pending->promise.get_future();
      pending->run();
      done(std::move(outcome));
    });
  }

  std::size_t thread_count() const;

 private:
  // A job and the promise of its outcome.
  template <class F, class R>
  struct Pending {
    template <class G>
    explicit Pending(G&& job) : job(std::in_place, std::forward<G>(job)) {}

    // Runs the job once, releases it, then sets the outcome.
    void run() {
      try {
        if constexpr (std::is_void_v<R>) {
          (*job)();
          job.reset();
          promise.set_value();
        } else {
          R value = (*job)();
          job.reset();
          promise.set_value(std::forward<R>(value));
        }
      } catch (...) {
        job.reset();
        promise.set_exception(std::current_exception());
      }
    }

    std::optional<F> job;
    std::promise<R> promise;
  };

  WorkerPool() = default;
  void start_locked();
  void work();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  bool started_ = false;
};

}  // namespace quorlith::asyncs

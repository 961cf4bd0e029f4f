#pragma once

// The two execution flavours. Core operations are written once as synchronous,
// thread-safe code; a flavour only decides where a blocking step runs:
//
//   SingleTasked: on the calling thread (the blocking API); `run` returns the value.
//   BlockingThreadPool: as a job on the process-wide worker pool (the asyncio API);
//   `run` returns a Task (asyncs/task.h) that the caller polls or composes.
//
//   auto bytes = SingleTasked::run([&] { return read_file(path); });         // value
//   auto later = BlockingThreadPool::run([p = path] { return read_file(p); }); // Task
//   auto none = Flavour::ready(Phrases());  // a result at once, in the flavour's form
//
// A job may take a `const CancelToken&` and check it between steps; SingleTasked
// passes one that is never cancelled.
//
// An operation of several steps is written once as steps composed in the flavour:
// `InFlavour<Flavour, T>` is T itself or a Task of it; `start` runs the first step
// (on a pool worker already, at once there: a continuation goes on; elsewhere as a
// job); `then` runs the next step on the outcome, `and_then` only on a successful
// Result, passing a failure on. The SingleTasked form is plain sequential code, the
// pool's a chain of continuations in which no thread waits for another job.
//
//   template <class Flavour>
//   InFlavour<Flavour, Result<Wav>> speak(Text text) {
//     return Flavour::and_then(Flavour::start([text] { return prepare(text); }),
//                              [](Prepared p) { return run_step<Flavour>(std::move(p)); });
//   }
//
// Objects generic over the flavour keep a stateless `_marker` whose debug text names it.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "asyncs/task.h"
#include "asyncs/worker_pool.h"
#include "base/debug_text.h"
#include "base/result.h"

namespace quorlith::asyncs {

namespace detail {

// A failed Result as `R`: the Result itself, or a Task already holding it.
template <class R, class E>
R failed_as(E error) {
  if constexpr (IsTask<R>::value) {
    return R::ready(typename R::value_type(std::move(error)));
  } else {
    return R(std::move(error));
  }
}

template <class T, class F>
using NextOf = std::conditional_t<std::is_void_v<T>, std::invoke_result<F&>,
                                  std::invoke_result<F&, std::add_rvalue_reference_t<T>>>;

// `next` of the value of a successful `result`, or its failure as next's result type.
template <class T, class E, class F>
auto next_of_success(BasicResult<T, E> result, F& next) -> typename NextOf<T, F>::type {
  using R = typename NextOf<T, F>::type;
  if (!result) return failed_as<R>(std::move(result).error());
  if constexpr (std::is_void_v<T>) {
    return next();
  } else {
    return next(std::move(result).value());
  }
}

}  // namespace detail

struct SingleTasked {
  static constexpr std::string_view kTypePath = kSingleTaskedTypePath;

  template <class T>
  using Of = T;

  template <class F>
  static auto run(F&& job) {
    if constexpr (std::is_invocable_v<F&, const CancelToken&>) {
      return job(static_cast<const CancelToken&>(CancelToken()));
    } else {
      return job();
    }
  }

  template <class T>
  static T ready(T value) {
    return value;
  }

  template <class F>
  static auto start(F&& step) {
    return step();
  }

  template <class T, class F>
  static auto then(T value, F next) {
    return next(std::move(value));
  }

  template <class T, class E, class F>
  static auto and_then(BasicResult<T, E> result, F next) {
    return detail::next_of_success(std::move(result), next);
  }
};

struct BlockingThreadPool {
  static constexpr std::string_view kTypePath = kBlockingThreadPoolTypePath;

  template <class T>
  using Of = Task<T>;

  // Runs `job` (which owns everything it needs) on the shared pool.
  template <class F>
  static auto run(F&& job) {
    return WorkerPool::shared().run(std::forward<F>(job));
  }

  template <class T>
  static Task<T> ready(T value) {
    return Task<T>::ready(std::move(value));
  }

  // While one lives on a thread, the steps that `start` and `then` would send from it to
  // a job of their own run at once there, as they do on a worker, until the thread
  // queues a job (a run, a model run) that takes the operation to the pool: from then
  // on its continuations are jobs again, even should that job be done before they are
  // composed. An event loop starts an operation within the poll that awaits it: its
  // light first steps (kana parsing, validation and its warnings, style lookups) run in
  // that poll, and a failure among them is the task's outcome at once.
  class StepsHere {
   public:
    StepsHere() noexcept {
      if (state().depth++ == 0) state().jobs_before = WorkerPool::jobs_submitted_here();
    }
    ~StepsHere() { --state().depth; }
    StepsHere(const StepsHere&) = delete;
    StepsHere& operator=(const StepsHere&) = delete;

    static bool active() noexcept {
      return state().depth > 0 && state().jobs_before == WorkerPool::jobs_submitted_here();
    }

   private:
    struct State {
      int depth = 0;
      std::size_t jobs_before = 0;
    };
    static State& state() noexcept {
      thread_local State steps_here;
      return steps_here;
    }
  };

  // On a worker (inside a job or a continuation) the step runs at once, on that thread;
  // elsewhere it is a job (but see StepsHere).
  template <class F>
  static auto start(F&& step) {
    using R = std::invoke_result_t<F&>;
    if (steps_run_here()) return Task<R>::ready(step());
    return run(std::forward<F>(step));
  }

  // `next` runs on the worker that completes `task`; should `task` have completed before
  // the step is composed, on the calling thread only when that is a worker (or under
  // StepsHere), else in a job of its own.
  template <class T, class F>
  static auto then(Task<T> task, F next) {
    return std::move(task).then([next = std::move(next)](T value) mutable {
      return on_a_worker([next = std::move(next), value = std::move(value)]() mutable {
        return next(std::move(value));
      });
    });
  }

  template <class T, class E, class F>
  static auto and_then(Task<BasicResult<T, E>> task, F next) {
    return then(std::move(task), [next = std::move(next)](BasicResult<T, E> result) mutable {
      return detail::next_of_success(std::move(result), next);
    });
  }

 private:
  static bool steps_run_here() noexcept {
    return WorkerPool::on_worker_thread() || StepsHere::active();
  }

  // The task of `step()` (a value or a Task), run here on a worker, else as a job.
  template <class F>
  static auto on_a_worker(F step) {
    using R = std::invoke_result_t<F&>;
    if constexpr (detail::IsTask<R>::value) {
      if (steps_run_here()) return step();
      return run(std::move(step)).then([](R task) { return task; });
    } else {
      if (steps_run_here()) return Task<R>::ready(step());
      return run(std::move(step));
    }
  }
};

// A result of type T in the form the flavour gives it: T itself, or a Task of it.
template <class Flavour, class T>
using InFlavour = typename Flavour::template Of<T>;

// The stateless marker of a flavour, kept by objects generic over it.
template <class Flavour>
struct FlavourMarker {};

// "Marker<quorlith_core::asyncs::SingleTasked>" and likewise for the pool.
template <class Flavour>
std::string debug_text(FlavourMarker<Flavour>) {
  return debug_flavour_marker(Flavour::kTypePath);
}

}  // namespace quorlith::asyncs

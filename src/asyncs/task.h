#pragma once

// Task<T>: the pending result of work of the worker-pool flavour: a job on the pool,
// a value ready at once, or an operation that progresses without a thread of its own
// (a model run waiting for its session).
//
//   Task<int> task = BlockingThreadPool::run([] { return 6 * 7; });
//   int value = task.wait();  // blocks the calling thread: tests and examples only,
//                             // never a pool job (checked builds stop there)
//
// An event loop polls instead. `wake` may be called from any thread (and is destroyed
// there) once polling again can make progress; the loop then polls again on its own
// thread. The value is returned once; polling after that is an internal error.
//
//   if (std::optional<int> value = task.poll([loop] { loop->schedule_poll(); })) ...
//
// Steps compose by completion, so no pool thread ever waits for another job: `then`
// runs its function on the thread that completed the previous step (a worker) and, when
// the function returns a task, goes on with that task.
//
//   Task<std::string> text = std::move(task).then([](int v) {
//     return BlockingThreadPool::run([v] { return std::to_string(v); });
//   });
//   Task<std::size_t> size = std::move(text).then([](std::string s) { return s.size(); });
//
// `on_complete` hands the outcome to a callback on the completing thread instead of to
// `poll`; the outcome rethrows an exception that escaped the job:
//
//   task.on_complete([](TaskOutcome<int> outcome) { use(std::move(outcome).get()); });
//
// Destroying a task abandons it: a job not yet started never runs; a started job runs
// to its end (its cancel token reads cancelled), its result is dropped, and neither
// `wake` nor the completion callback is called. Keep the task alive while waiting for
// its callback. Long jobs take a CancelToken and check it between steps:
//
//   BlockingThreadPool::run([](const CancelToken& cancel) -> Result<void> {
//     for (auto& step : steps) {
//       if (cancel.cancelled()) return stopped_error();
//       step();
//     }
//     return {};
//   });
//
//   Task<int>::ready(0);  // a value available at once, no job (an empty text, say)
//
// Custom operations implement TaskSource<T> (poll and abandonment by destruction) and
// are wrapped as Task<T>(std::make_unique<MySource>(...)).

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "asyncs/core_mutex.h"

namespace quorlith::asyncs {

// A flag shared by a task and its job: set when the task is cancelled or abandoned.
// Copies share the flag.
class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  bool cancelled() const noexcept { return flag_->load(std::memory_order_acquire); }
  void cancel() const noexcept { flag_->store(true, std::memory_order_release); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// A task's value, or the exception that escaped its job.
template <class T>
class TaskOutcome {
 public:
  static TaskOutcome value(T value) {
    return TaskOutcome(std::in_place_index<0>, std::move(value));
  }
  static TaskOutcome failure(std::exception_ptr error) {
    return TaskOutcome(std::in_place_index<1>, std::move(error));
  }

  bool has_value() const { return outcome_.index() == 0; }
  // The value; rethrows the job's exception.
  T get() && {
    if (outcome_.index() == 1) std::rethrow_exception(std::get<1>(outcome_));
    return std::move(std::get<0>(outcome_));
  }

 private:
  template <std::size_t I, class V>
  TaskOutcome(std::in_place_index_t<I> index, V&& v) : outcome_(index, std::forward<V>(v)) {}

  std::variant<T, std::exception_ptr> outcome_;
};

// The operation behind a task. Destroying it abandons the operation.
template <class T>
class TaskSource {
 public:
  virtual ~TaskSource() = default;
  // The value once finished (or throws); until then nothing, and `wake` is called
  // when polling again can make progress. Never called again after a value.
  virtual std::optional<T> poll(std::function<void()> wake) = 0;
  // Sources that complete on a thread of their own hand the outcome to `done` there and
  // return true; the others return false and are polled on their wake-ups instead.
  virtual bool complete_with(std::function<void(TaskOutcome<T>)>& /*done*/) { return false; }
  virtual void cancel() {}
};

template <class T>
class Task;

namespace detail {

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {};

[[noreturn]] void task_misuse(const char* message);
// Stops the process when called on a worker-pool thread.
void refuse_wait_on_worker() noexcept;

// The outcome of work that completes on its own thread, and who waits for it.
template <class T>
class TaskState {
  struct Held {
    std::shared_ptr<void> owner;
    std::function<void()> cancel;
  };

 public:
  // Delivers the outcome to the completion callback, or keeps it for poll and wakes
  // the poller. Dropped when the task was abandoned.
  void complete(TaskOutcome<T> outcome) {
    std::function<void(TaskOutcome<T>)> done;
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (abandoned_ || delivered_) return;
      delivered_ = true;
      if (done_) {
        done = std::move(done_);
      } else {
        outcome_.emplace(std::move(outcome));
        wake = std::move(wake_);
      }
    }
    if (done) {
      done(std::move(outcome));
    } else if (wake) {
      wake();
    }
  }

  std::optional<T> poll(std::function<void()> wake) {
    std::optional<TaskOutcome<T>> outcome;
    std::function<void()> previous;
    {
      std::lock_guard lock(mutex_);
      if (taken_ || done_) task_misuse("a finished task was polled");
      if (!outcome_) {
        previous = std::move(wake_);
        wake_ = std::move(wake);
        return std::nullopt;
      }
      outcome = std::move(outcome_);
      outcome_.reset();
      taken_ = true;
    }
    return std::move(*outcome).get();
  }

  void on_complete(std::function<void(TaskOutcome<T>)> done) {
    std::optional<TaskOutcome<T>> outcome;
    {
      std::lock_guard lock(mutex_);
      if (taken_ || done_) task_misuse("a finished task was given a completion callback");
      if (!outcome_) {
        done_ = std::move(done);
        return;
      }
      outcome = std::move(outcome_);
      outcome_.reset();
      taken_ = true;
    }
    done(std::move(*outcome));
  }

  // False when abandoned: the job is skipped.
  bool begin() {
    std::lock_guard lock(mutex_);
    return !abandoned_;
  }

  // Keeps `step` (of a composed task) until the task ends, and passes cancellation on
  // to it; at once dropped when the task was abandoned.
  template <class Step>
  void hold(const std::shared_ptr<Step>& step) {
    Held held{step, [raw = step.get()] { raw->cancel(); }};
    {
      std::lock_guard lock(mutex_);
      if (abandoned_) return;
      held_.push_back(held);
      if (!cancelled_) return;
    }
    held.cancel();
  }

  // What was kept is released outside the lock: it may hold anything.
  void abandon() {
    std::optional<TaskOutcome<T>> outcome;
    std::function<void(TaskOutcome<T>)> done;
    std::function<void()> wake;
    std::vector<Held> held;
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
      outcome.swap(outcome_);
      done.swap(done_);
      wake.swap(wake_);
      held.swap(held_);
    }
    // The steps first: they may still refer to the rest.
    held.clear();
  }

  // Cancels the steps held so far.
  void cancel() {
    std::vector<Held> held;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      held = held_;
    }
    for (const Held& step : held) step.cancel();
  }

 private:
  CoreMutex mutex_;
  bool abandoned_ = false;
  bool delivered_ = false;
  bool taken_ = false;
  bool cancelled_ = false;
  std::optional<TaskOutcome<T>> outcome_;
  std::function<void(TaskOutcome<T>)> done_;
  std::function<void()> wake_;
  std::vector<Held> held_;
};

// The source of a task backed by a TaskState.
template <class T>
class StateSource final : public TaskSource<T> {
 public:
  StateSource(std::shared_ptr<TaskState<T>> state, CancelToken token)
      : state_(std::move(state)), token_(std::move(token)) {}
  ~StateSource() override {
    token_.cancel();
    state_->abandon();
  }
  std::optional<T> poll(std::function<void()> wake) override {
    return state_->poll(std::move(wake));
  }
  bool complete_with(std::function<void(TaskOutcome<T>)>& done) override {
    std::shared_ptr<TaskState<T>> state = state_;  // `done` may destroy this source
    state->on_complete(std::move(done));
    return true;
  }
  void cancel() override {
    token_.cancel();
    state_->cancel();
  }

 private:
  std::shared_ptr<TaskState<T>> state_;
  CancelToken token_;
};

// Drives a polled source from its own wake-ups to a completion callback: one poll at a
// time, a wake-up during a poll makes the poller poll again.
template <class T>
class Relay {
 public:
  Relay(std::unique_ptr<TaskSource<T>> source, std::function<void(TaskOutcome<T>)> done)
      : source_(std::move(source)), done_(std::move(done)) {}

  static void drive(const std::shared_ptr<Relay>& self) {
    {
      std::lock_guard lock(self->flags_);
      if (self->polling_) {
        self->again_ = true;
        return;
      }
      self->polling_ = true;
    }
    std::weak_ptr<Relay> weak = self;
    for (;;) {
      std::optional<TaskOutcome<T>> outcome;
      {
        std::lock_guard source_lock(self->source_mutex_);
        if (!self->source_) return;
        try {
          std::optional<T> value = self->source_->poll([weak] {
            if (std::shared_ptr<Relay> relay = weak.lock()) drive(relay);
          });
          if (value) outcome.emplace(TaskOutcome<T>::value(std::move(*value)));
        } catch (...) {
          outcome.emplace(TaskOutcome<T>::failure(std::current_exception()));
        }
      }
      if (outcome) {
        // Stays `polling_`: the source is never polled again.
        std::function<void(TaskOutcome<T>)> done;
        {
          std::lock_guard lock(self->flags_);
          done.swap(self->done_);
        }
        if (done) done(std::move(*outcome));
        return;
      }
      std::lock_guard lock(self->flags_);
      if (!self->again_) {
        self->polling_ = false;
        return;
      }
      self->again_ = false;
    }
  }

  // Waits for a poll in progress, then destroys the source outside the locks.
  void abandon() {
    std::unique_ptr<TaskSource<T>> source;
    std::function<void(TaskOutcome<T>)> done;
    {
      std::lock_guard source_lock(source_mutex_);
      source.swap(source_);
    }
    {
      std::lock_guard lock(flags_);
      done.swap(done_);
    }
  }

  void cancel() {
    std::lock_guard source_lock(source_mutex_);
    if (source_) source_->cancel();
  }

 private:
  CoreMutex source_mutex_;  // held while polling
  std::unique_ptr<TaskSource<T>> source_;
  CoreMutex flags_;
  bool polling_ = false;
  bool again_ = false;
  std::function<void(TaskOutcome<T>)> done_;
};

}  // namespace detail

template <class T>
class Task {
 public:
  using value_type = T;

  explicit Task(std::unique_ptr<TaskSource<T>> source) : source_(std::move(source)) {}
  Task(std::shared_ptr<detail::TaskState<T>> state, CancelToken token)
      : source_(std::make_unique<detail::StateSource<T>>(std::move(state), std::move(token))) {}

  static Task ready(T value) {
    auto state = std::make_shared<detail::TaskState<T>>();
    state->complete(TaskOutcome<T>::value(std::move(value)));
    return Task(std::move(state), CancelToken());
  }

  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      abandon();
      source_ = std::move(other.source_);
      relay_ = std::move(other.relay_);
    }
    return *this;
  }
  ~Task() { abandon(); }

  std::optional<T> poll(std::function<void()> wake) {
    if (!source_) detail::task_misuse("a task without a source was polled");
    return source_->poll(std::move(wake));
  }

  // Polls until the value is there, blocking the calling thread. Never on a pool thread:
  // checked builds (QUORLITH_CHECKED) stop there.
  T wait() {
#ifdef QUORLITH_CHECKED
    detail::refuse_wait_on_worker();
#endif
    struct Signal {
      std::mutex mutex;
      std::condition_variable cv;
      bool woken = false;
    };
    auto signal = std::make_shared<Signal>();
    for (;;) {
      {
        std::lock_guard lock(signal->mutex);
        signal->woken = false;
      }
      std::optional<T> value = poll([signal] {
        std::lock_guard lock(signal->mutex);
        signal->woken = true;
        signal->cv.notify_all();
      });
      if (value) return std::move(*value);
      std::unique_lock lock(signal->mutex);
      signal->cv.wait(lock, [&] { return signal->woken; });
    }
  }

  // Hands the outcome to `done` on the thread that completes the task (a worker for
  // pool jobs; at once when it is already there). The task must not be polled after.
  void on_complete(std::function<void(TaskOutcome<T>)> done) {
    if (!source_) detail::task_misuse("a task without a source was given a callback");
    if (source_->complete_with(done)) return;
    relay_ = std::make_shared<detail::Relay<T>>(std::move(source_), std::move(done));
    detail::Relay<T>::drive(relay_);
  }

  // The task of `next(value)`, run where this task completes. `next` may return a value
  // or a Task; it is released before the composed task's outcome is delivered. An
  // exception from this task or from `next` becomes the composed task's outcome.
  template <class F>
  auto then(F next) && {
    using R = std::invoke_result_t<F&, T>;
    if constexpr (detail::IsTask<R>::value) {
      using U = typename R::value_type;
      auto state = std::make_shared<detail::TaskState<U>>();
      std::weak_ptr<detail::TaskState<U>> weak = state;
      auto first = std::make_shared<Task<T>>(std::move(*this));
      state->hold(first);
      first->on_complete(
          [weak, next = std::optional<F>(std::move(next))](TaskOutcome<T> outcome) mutable {
            std::shared_ptr<detail::TaskState<U>> state = weak.lock();
            if (!state) return;
            std::optional<R> second;
            try {
              second.emplace((*next)(std::move(outcome).get()));
            } catch (...) {
              next.reset();
              state->complete(TaskOutcome<U>::failure(std::current_exception()));
              return;
            }
            next.reset();
            // Our own reference keeps the step alive should the task be abandoned meanwhile.
            auto step = std::make_shared<R>(std::move(*second));
            state->hold(step);
            state.reset();
            step->on_complete([weak](TaskOutcome<U> result) {
              if (std::shared_ptr<detail::TaskState<U>> s = weak.lock())
                s->complete(std::move(result));
            });
          });
      return Task<U>(std::move(state), CancelToken());
    } else {
      auto state = std::make_shared<detail::TaskState<R>>();
      std::weak_ptr<detail::TaskState<R>> weak = state;
      auto first = std::make_shared<Task<T>>(std::move(*this));
      state->hold(first);
      first->on_complete(
          [weak, next = std::optional<F>(std::move(next))](TaskOutcome<T> outcome) mutable {
            std::shared_ptr<detail::TaskState<R>> state = weak.lock();
            if (!state) return;
            std::optional<TaskOutcome<R>> result;
            try {
              result.emplace(TaskOutcome<R>::value((*next)(std::move(outcome).get())));
            } catch (...) {
              result.emplace(TaskOutcome<R>::failure(std::current_exception()));
            }
            next.reset();
            state->complete(std::move(*result));
          });
      return Task<R>(std::move(state), CancelToken());
    }
  }

  // Asks the job to stop: its cancel token reads cancelled from now on.
  void cancel() {
    if (relay_) {
      relay_->cancel();
    } else if (source_) {
      source_->cancel();
    }
  }

 private:
  void abandon() {
    if (relay_) {
      relay_->abandon();
      relay_.reset();
    }
    source_.reset();
  }

  std::unique_ptr<TaskSource<T>> source_;
  std::shared_ptr<detail::Relay<T>> relay_;
};

}  // namespace quorlith::asyncs

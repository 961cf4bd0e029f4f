#pragma once

// The pending operation of a coroutine: what a member call hands over (its receiver
// and converted arguments) and, from the first poll on, the core operation in
// progress. The coroutine (coroutine.h) polls it on the event-loop thread.
//
// TaskOperation drives a core operation of the worker-pool flavour:
//
//   return make_coroutine("OpenJtalk", "analyze", std::make_unique<TaskOperation<Phrases>>(
//       PyRef::borrow(self),
//       [analyzer, text] { return Opened<Phrases>{{}, text_to_accent_phrases<Pool>(...)}; },
//       [](Phrases phrases) -> PyObject* { ... }));   // the value, or null with an error
//
// Every poll runs with the GIL held. The opening runs at the first (it may read a
// closable cell and keep the read as its lease); it returns nothing with a Python
// exception set when the operation cannot start. Polling the task waits for nothing
// but the task's own short lock, whose holders never need the GIL, so the GIL is
// kept. The finish converts the value after the task and the lease are gone.

#include <Python.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "asyncs/task.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {

struct PollResult {
  enum class State { Ready, Pending, Failed };
  State state;
  PyRef value;  // Ready only

  static PollResult pending() { return {State::Pending, {}}; }
  static PollResult failed() { return {State::Failed, {}}; }
  static PollResult ready(PyObject* value) {
    if (value == nullptr) return failed();
    return {State::Ready, PyRef::steal(value)};
  }
};

class PendingOperation {
 public:
  virtual ~PendingOperation() = default;
  // One poll, with the GIL held. Pending: `wake` is called (from any thread) once
  // polling again can make progress; it may be called during this poll already.
  virtual PollResult poll(std::function<void()> wake) = 0;
  // Drops the core operation in progress, before the operation itself is destroyed;
  // called with the GIL held, so it must not wait for anything but short locks.
  virtual void abandon_core() noexcept = 0;
  // Visits the Python objects the operation holds (for the garbage collector).
  virtual int traverse(visitproc visit, void* arg) = 0;
};

// What an opening starts: the core task, and whatever must be held until the task
// has ended (a read of a closable cell), released before the value is converted.
template <class T>
struct Opened {
  std::shared_ptr<void> lease;
  asyncs::Task<T> task;
};

template <class T>
class TaskOperation final : public PendingOperation {
 public:
  using Open = std::function<std::optional<Opened<T>>()>;
  using Finish = std::function<PyObject*(T)>;

  TaskOperation(PyRef self, Open open, Finish finish)
      : open_(std::move(open)), finish_(std::move(finish)) {
    if (self) held_.push_back(std::move(self));
  }

  // Further Python objects the operation keeps until it ends.
  void hold(PyRef object) { held_.push_back(std::move(object)); }

  PollResult poll(std::function<void()> wake) override {
    if (!task_) {
      Open open = std::move(open_);
      open_ = nullptr;
      std::optional<Opened<T>> opened = open();
      if (!opened) return PollResult::failed();
      lease_ = std::move(opened->lease);
      task_.emplace(std::move(opened->task));
    }
    std::optional<T> value = task_->poll(std::move(wake));
    if (!value) return PollResult::pending();
    task_.reset();
    lease_.reset();
    Finish finish = std::move(finish_);
    finish_ = nullptr;
    return PollResult::ready(finish(std::move(*value)));
  }

  void abandon_core() noexcept override { task_.reset(); }

  int traverse(visitproc visit, void* arg) override {
    for (const PyRef& object : held_) Py_VISIT(object.get());
    return 0;
  }

 private:
  // Destroyed from the last to the first: the core operation, its lease, then the
  // receiver and the arguments.
  std::vector<PyRef> held_;
  Open open_;
  Finish finish_;
  std::shared_ptr<void> lease_;
  std::optional<asyncs::Task<T>> task_;
};

}  // namespace quorlith::python::asyncio

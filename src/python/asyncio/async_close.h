#pragma once

// The asynchronous close of a closable cell (closable.h), as the pending operation of
// a `close` or `__aexit__` coroutine. It belongs to the task that awaits it (or the
// thread, without a task): it never waits for that task's own uses.
//   1. ask for the write side; when uses of others are inside, log the still-in-use
//      line and wait as a suspension (new uses fail with "is being closed" meanwhile);
//   2. with the write side: take the object out (logging the closing line), leave the
//      cell closed and give the write side back;
//   3. release the object on a worker-pool job and wait for it; the result is None.
//      Should calls of the closing task still use the object, it goes with the last
//      of them instead (asyncio/call_frame.h hands it to the pool then).
// Dropped while waiting for the write side, the close is withdrawn and the object
// stays open; dropped while the release runs, the object stays closed and the job
// still releases it.
//
//   return make_coroutine("VoiceModelFile", "close",
//                         std::make_unique<AsyncClose<File>>(PyRef::borrow(self), cell));

#include <Python.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "asyncs/task.h"
#include "python/asyncio/pending_operation.h"
#include "python/asyncio/task_owner.h"
#include "python/closable.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {

// The hand-over of the write side from whichever thread frees it to the coroutine.
class WriteGrant {
 public:
  // Called once the write side is ours.
  void grant() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      granted_ = true;
      wake = std::move(wake_);
    }
    if (wake) wake();
  }
  // True when granted; otherwise `wake` is called once it is.
  bool granted_or_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (granted_) return true;
    wake_ = std::move(wake);
    return false;
  }

 private:
  std::mutex mutex_;
  bool granted_ = false;
  std::function<void()> wake_;
};

template <class T>
class AsyncClose final : public PendingOperation {
 public:
  AsyncClose(PyRef self, std::shared_ptr<Closable<T>> cell) : cell_(std::move(cell)) {
    if (self) held_.push_back(std::move(self));
  }

  // Further Python objects the coroutine keeps until it ends (the arguments of
  // `__aexit__`).
  void hold(PyRef object) { held_.push_back(std::move(object)); }

  PollResult poll(std::function<void()> wake) override {
    if (stage_ == Stage::Start) {
      owner_ = current_task_owner();
      // Closed already, or this task's close entered again: nothing to wait for.
      if (cell_->is_closed() || cell_->lock().closing_by(owner_)) return done();
      grant_ = std::make_shared<WriteGrant>();
      ticket_ = cell_->lock().write_async([grant = grant_] { grant->grant(); }, owner_);
      if (ticket_ != 0) log_still_in_use(cell_->class_name());
      stage_ = Stage::Waiting;
    }
    if (stage_ == Stage::Waiting) {
      if (!grant_->granted_or_wake(wake)) return PollResult::pending();
      ticket_ = 0;
      std::shared_ptr<T> taken = cell_->take_and_release_write(owner_);
      stage_ = Stage::Releasing;
      // Calls of this task still use the object: it goes with the last of them.
      if (!taken || taken.use_count() > 1) return done();
      release_.emplace(asyncs::BlockingThreadPool::run([object = std::move(taken)]() mutable {
        object.reset();
        return true;
      }));
    }
    if (!release_->poll(std::move(wake))) return PollResult::pending();
    release_.reset();
    return done();
  }

  void abandon_core() noexcept override {
    // Still queued for the write side: withdrawn. Handed it meanwhile: given back at
    // once, so the object stays open.
    if (stage_ == Stage::Waiting && !cell_->lock().withdraw_write(ticket_)) {
      cell_->lock().release_write(owner_, false);
    }
    stage_ = Stage::Done;
    release_.reset();
  }

  int traverse(visitproc visit, void* arg) override {
    for (const PyRef& object : held_) Py_VISIT(object.get());
    return 0;
  }

 private:
  enum class Stage { Start, Waiting, Releasing, Done };

  PollResult done() {
    stage_ = Stage::Done;
    Py_INCREF(Py_None);
    return PollResult::ready(Py_None);
  }

  std::vector<PyRef> held_;
  std::shared_ptr<Closable<T>> cell_;
  UseOwner owner_ = 0;
  Stage stage_ = Stage::Start;
  std::shared_ptr<WriteGrant> grant_;
  std::uint64_t ticket_ = 0;
  std::optional<asyncs::Task<bool>> release_;
};

}  // namespace quorlith::python::asyncio

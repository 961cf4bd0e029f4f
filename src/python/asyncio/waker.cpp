#include "python/asyncio/waker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "asyncs/core_mutex.h"
#include "asyncs/worker_pool.h"
#include "python/boundary.h"
#include "python/gil.h"
#include "python/keys.h"
#include "python/once_cell.h"

namespace quorlith::python::asyncio {

class LoopChannel;

// What a suspension shares with the wake functions handed out for it. Its mutex is
// held only for a few assignments, never while anything else is waited for.
struct WakeSignal {
  std::mutex mutex;
  bool fired = false;      // woken before the suspension began
  bool suspended = false;  // waiting on its future
  bool posted = false;     // this suspension's wake-up is on its way
  bool through_channel = false;
  std::weak_ptr<LoopChannel> channel;
  // Borrowed from the Waker while it holds them. Read and written with the GIL only.
  PyObject* loop = nullptr;
  PyObject* future = nullptr;
  // The next signal posted to the same channel; the channel's mutex guards it.
  std::shared_ptr<WakeSignal> next;
};

namespace {

constexpr const char* kChannelCapsule = "quorlith_core.asyncio.wake_channel";

// Resolves a suspension's future unless its Task has cancelled it meanwhile. On the
// loop thread, GIL held. False with the error set.
bool resolve(PyObject* future) {
  PyRef done = PyRef::steal(PyObject_CallMethod(future, "done", nullptr));
  if (!done) return false;
  const int is_done = PyObject_IsTrue(done.get());
  if (is_done < 0) return false;
  if (is_done == 0) {
    PyRef set = PyRef::steal(PyObject_CallMethod(future, "set_result", "O", Py_None));
    if (!set) return false;
  }
  return true;
}

}  // namespace

// The wake-ups of one event loop: an eventfd the loop watches, and the signals
// posted since it last read it.
class LoopChannel {
 public:
  explicit LoopChannel(int fd) : fd_(fd) {}
  ~LoopChannel() { ::close(fd_); }
  LoopChannel(const LoopChannel&) = delete;
  LoopChannel& operator=(const LoopChannel&) = delete;

  int fd() const { return fd_; }

  // Any thread, with or without the GIL. Only the first of a batch writes.
  void post(std::shared_ptr<WakeSignal> signal) noexcept {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = head_ == nullptr;
      WakeSignal* raw = signal.get();
      if (first) {
        head_ = std::move(signal);
      } else {
        tail_->next = std::move(signal);
      }
      tail_ = raw;
    }
    if (!first) return;
    const std::uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  // The loop's reader callback: reads the descriptor first, so that a signal posted
  // after the batch is taken writes again. GIL held, on the loop thread.
  void drain() {
    std::uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::shared_ptr<WakeSignal> signal;
    {
      std::lock_guard lock(mutex_);
      signal = std::move(head_);
      tail_ = nullptr;
    }
    while (signal) {
      // Read afresh: resolving one future runs Python code, which may drop another.
      PyRef future = PyRef::borrow(signal->future);
      if (future && !resolve(future.get())) PyErr_WriteUnraisable(future.get());
      std::shared_ptr<WakeSignal> next;
      {
        std::lock_guard lock(mutex_);
        next = std::move(signal->next);
      }
      signal = std::move(next);
    }
  }

 private:
  const int fd_;
  std::mutex mutex_;
  std::shared_ptr<WakeSignal> head_;
  WakeSignal* tail_ = nullptr;
};

namespace {

std::shared_ptr<LoopChannel>* capsule_channel(PyObject* capsule) {
  return static_cast<std::shared_ptr<LoopChannel>*>(PyCapsule_GetPointer(capsule, kChannelCapsule));
}

void free_capsule(PyObject* capsule) noexcept {
  delete capsule_channel(capsule);
}

PyObject* drain_channel(PyObject* capsule, PyObject* /*unused*/) noexcept {
  return guard([&]() -> PyObject* {
    std::shared_ptr<LoopChannel>* channel = capsule_channel(capsule);
    if (channel == nullptr) return nullptr;
    (*channel)->drain();
    Py_RETURN_NONE;
  });
}

PyMethodDef drain_channel_def = {"_drain_wake_ups", drain_channel, METH_NOARGS, nullptr};

// Scheduled through `call_soon_threadsafe` on a loop without a channel.
PyObject* resolve_suspension(PyObject*, PyObject* future) noexcept {
  return guard([&]() -> PyObject* {
    if (!resolve(future)) return nullptr;
    Py_RETURN_NONE;
  });
}

PyMethodDef resolve_suspension_def = {"_resolve_suspension", resolve_suspension, METH_O, nullptr};

// Each kept for the life of the process.
PyObject* resolve_callback() {
  static GilOnceCell<PyObject*> cell;
  return kept_object(cell,
                     [] { return PyCFunction_NewEx(&resolve_suspension_def, nullptr, nullptr); });
}

PyObject* get_running_loop_function() {
  static GilOnceCell<PyObject*> cell;
  return kept_object(cell, [] { return module_attr("asyncio", "get_running_loop").release(); });
}

// Loop -> the capsule of its channel, or None for a loop that cannot watch one.
PyObject* loop_channels() {
  static GilOnceCell<PyObject*> cell;
  return kept_object(cell, new_weak_key_dictionary);
}

// A new channel registered with `loop` and remembered for it; null when the loop
// cannot watch a descriptor (the error is cleared, and the loop is remembered so).
std::shared_ptr<LoopChannel> register_channel(PyObject* loop, PyObject* channels) {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return nullptr;
  auto channel = std::make_shared<LoopChannel>(fd);
  PyRef capsule = PyRef::steal(
      PyCapsule_New(new std::shared_ptr<LoopChannel>(channel), kChannelCapsule, &free_capsule));
  if (!capsule) {
    PyErr_Clear();
    return nullptr;
  }
  PyRef callback = PyRef::steal(PyCFunction_NewEx(&drain_channel_def, capsule.get(), nullptr));
  PyRef added;
  if (callback) {
    added =
        PyRef::steal(PyObject_CallMethod(loop, "add_reader", "iO", channel->fd(), callback.get()));
  }
  if (!added) {
    PyErr_Clear();
    if (PyObject_SetItem(channels, loop, Py_None) < 0) PyErr_Clear();
    return nullptr;
  }
  if (PyObject_SetItem(channels, loop, capsule.get()) < 0) {
    PyErr_Clear();
    PyRef removed = PyRef::steal(PyObject_CallMethod(loop, "remove_reader", "i", channel->fd()));
    if (!removed) PyErr_Clear();
    return nullptr;
  }
  return channel;
}

// The channel of `loop`, made on first use; null for a loop woken through the GIL.
// Never raises.
std::shared_ptr<LoopChannel> channel_for(PyObject* loop) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  std::shared_ptr<LoopChannel> channel;
  if (PyObject* channels = loop_channels()) {
    PyRef known = PyRef::steal(PyObject_GetItem(channels, loop));
    if (known) {
      if (std::shared_ptr<LoopChannel>* held = capsule_channel(known.get())) channel = *held;
    } else if (PyErr_ExceptionMatches(PyExc_KeyError)) {
      PyErr_Clear();
      channel = register_channel(loop, channels);
    }
  }
  PyErr_Clear();  // None is no capsule
  PyErr_Restore(type, value, traceback);
  return channel;
}

// The wake-up of a loop without a channel. GIL held.
void schedule_threadsafe(const WakeSignal& signal) noexcept {
  if (signal.future == nullptr || signal.loop == nullptr) return;  // the Waker let go
  PyObject* callback = resolve_callback();
  PyRef scheduled;
  if (callback != nullptr) {
    scheduled = PyRef::steal(
        PyObject_CallMethod(signal.loop, "call_soon_threadsafe", "OO", callback, signal.future));
  }
  if (scheduled) return;
  // A loop that has been closed never resumes the coroutine: the wake-up is dropped.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyRef closed = PyRef::steal(PyObject_CallMethod(signal.loop, "is_closed", nullptr));
  const int is_closed = closed ? PyObject_IsTrue(closed.get()) : -1;
  if (is_closed == 1) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return;
  }
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  PyErr_WriteUnraisable(signal.loop);
}

void wake(const std::shared_ptr<WakeSignal>& signal) noexcept {
  std::shared_ptr<LoopChannel> channel;
  {
    std::lock_guard lock(signal->mutex);
    if (!signal->suspended) {
      signal->fired = true;
      return;
    }
    if (signal->posted) return;
    signal->posted = true;
    if (signal->through_channel) {
      channel = signal->channel.lock();
      if (!channel) return;  // the loop is gone
    }
  }
  if (channel) {
    channel->post(signal);
    return;
  }
  auto deliver = [signal] { with_gil([&] { schedule_threadsafe(*signal); }); };
  // The GIL must not be waited for under a core lock: a pool thread takes it then.
  if (core_locks_held() == 0) {
    deliver();
    return;
  }
  try {
    asyncs::WorkerPool::shared().submit(std::move(deliver));
  } catch (...) {
    // No thread to hand it to: the coroutine is not resumed, like on a closed loop.
  }
}

}  // namespace

std::function<void()> Waker::arm() {
  clear();
  if (signal_ && signal_.use_count() == 1) {
    // No wake function of an earlier suspension is left: the signal is reused.
    std::lock_guard lock(signal_->mutex);
    signal_->fired = false;
    signal_->suspended = false;
    signal_->posted = false;
    signal_->through_channel = false;
    signal_->channel.reset();
  } else {
    signal_ = std::make_shared<WakeSignal>();
  }
  return [signal = signal_] { wake(signal); };
}

bool Waker::fired() const {
  if (!signal_) return false;
  std::lock_guard lock(signal_->mutex);
  return signal_->fired;
}

PyObject* Waker::suspend() {
  PyObject* lookup = get_running_loop_function();
  if (lookup == nullptr) return nullptr;
  PyRef loop = PyRef::steal(PyObject_CallNoArgs(lookup));
  if (!loop) return nullptr;
  PyRef future = PyRef::steal(PyObject_CallMethod(loop.get(), "create_future", nullptr));
  if (!future) return nullptr;
  PyRef iterator = PyRef::steal(PyObject_GetIter(future.get()));
  if (!iterator) return nullptr;
  PyRef yielded = PyRef::steal(PyIter_Next(iterator.get()));
  if (!yielded) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "a new future was already done");
    return nullptr;
  }
  std::shared_ptr<LoopChannel> channel = channel_for(loop.get());
  {
    // Making the future and finding the channel run Python code, during which the
    // GIL can pass to a thread that wakes this suspension: that wake-up only set
    // `fired`, so the Task steps again at once instead of waiting on this future.
    std::lock_guard lock(signal_->mutex);
    if (signal_->fired) Py_RETURN_NONE;
    signal_->suspended = true;
    signal_->through_channel = channel != nullptr;
    signal_->channel = channel;
    signal_->loop = loop.get();
    signal_->future = future.get();
  }
  loop_ = std::move(loop);
  future_ = std::move(future);
  return yielded.release();
}

void Waker::clear() {
  if (signal_) {
    signal_->loop = nullptr;
    signal_->future = nullptr;
  }
  PyRef future = std::move(future_);
  PyRef loop = std::move(loop_);
}

int Waker::traverse(visitproc visit, void* arg) const {
  Py_VISIT(future_.get());
  Py_VISIT(loop_.get());
  return 0;
}

}  // namespace quorlith::python::asyncio

#pragma once

// How a coroutine of the binding is woken. The core operation's task calls a wake
// function from any thread. It needs no GIL: it hands the wake-up to a channel of
// the coroutine's event loop, an eventfd that the loop watches (`add_reader`); on
// the loop thread the channel resolves the future the coroutine's Task waits on.
// A loop that cannot watch a descriptor is woken through `call_soon_threadsafe`,
// with the GIL taken on the waking thread.
//
//   Waker waker;                                      // one per coroutine
//   task.poll(waker.arm());                           // may fire at once, or later
//   if (waker.fired()) yield None; else yield waker.suspend();
//
// A Waker, and the loop and future it holds, belong to the GIL. What the wake
// functions share with it holds no Python object, so they may be dropped anywhere.

#include <Python.h>

#include <functional>
#include <memory>

#include "python/py_ref.h"

namespace quorlith::python::asyncio {

struct WakeSignal;

class Waker {
 public:
  Waker() = default;
  Waker(Waker&&) noexcept = default;
  Waker& operator=(Waker&&) = delete;
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  ~Waker() { clear(); }

  // Starts a suspension: forgets the previous one and returns the wake function for
  // it, callable from any thread, any number of times. GIL held.
  std::function<void()> arm();
  // Whether a wake-up came before the suspension's future existed. GIL held.
  bool fired() const;

  // Makes the suspension's future on the running loop and returns what the coroutine
  // yields: the future, as its own iteration yields it (so that it reads as blocking),
  // or None when a wake-up came while it was being made. Null with the loop lookup's
  // RuntimeError when no loop runs here. GIL held.
  PyObject* suspend();

  // Drops the loop and the future; a later wake-up does nothing. GIL held.
  void clear();
  // Visits the loop and the future (for the garbage collector).
  int traverse(visitproc visit, void* arg) const;

 private:
  std::shared_ptr<WakeSignal> signal_;
  PyRef loop_;
  PyRef future_;
};

}  // namespace quorlith::python::asyncio

#pragma once

// How a coroutine of the binding is woken: the core operation's task calls a wake
// function from any thread; it reaches the event loop only through the loop's
// `call_soon_threadsafe`, which resolves the future the coroutine's Task waits on.
//
//   std::shared_ptr<WakerRecord> record = ...;       // one per suspension
//   task.poll(wake_function(record));                 // may fire at once, or later
//   if (record->fired()) yield None; else yield record->suspend();
//
// The record's fields belong to the GIL: they are read and written only with it held.

#include <Python.h>

#include <functional>
#include <memory>

namespace quorlith::python::asyncio {

class WakerRecord {
 public:
  WakerRecord() = default;
  WakerRecord(const WakerRecord&) = delete;
  WakerRecord& operator=(const WakerRecord&) = delete;
  // Drops the loop and the future, taking the GIL if this thread lacks it.
  ~WakerRecord();

  // Forgets the previous suspension. GIL held.
  void reset();
  // Whether a wake-up came before the suspension's future existed. GIL held.
  bool fired() const { return fired_; }

  // Makes the suspension's future on the running loop and returns what the coroutine
  // yields: the future, as its own iteration yields it (so that it reads as blocking),
  // or None when a wake-up came while it was being made. Null with the loop lookup's
  // RuntimeError when no loop runs here. GIL held.
  PyObject* suspend();

  // The wake-up itself. GIL held.
  void wake();

 private:
  PyObject* loop_ = nullptr;    // owned
  PyObject* future_ = nullptr;  // owned
  bool fired_ = false;
  bool scheduled_ = false;  // the future's resolution is on its way
};

// The wake function handed to a task: callable from any thread, any number of times.
// Under a core lock it hands the wake-up to a pool job, since the GIL must not be
// waited for there.
std::function<void()> wake_function(std::shared_ptr<WakerRecord> record);

}  // namespace quorlith::python::asyncio

#pragma once

// A process-wide cell filled at most once, for Python objects made on first use
// (classes, exception classes, the runtime objects). A thread that finds it empty
// waits for the initialiser without the GIL; the thread that runs the initialiser
// takes the GIL back first. An initialiser that fails leaves the cell empty, so a
// later call tries again.
//
//   static GilOnceCell<PyObject*> cell;
//   PyObject* const* cls = cell.get_or_init([]() -> std::optional<PyObject*> { ... });
//   PyObject* f = kept_object(cell, [] { return PyObject_GetAttrString(m, "f"); });

#include <Python.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "python/gil.h"

namespace quorlith::python {

template <class T>
class GilOnceCell {
 public:
  // The stored value, or null if the cell is empty.
  const T* get() const noexcept {
    return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr;
  }

  // The stored value, running `init` (with the GIL) if the cell is empty. `init`
  // returns the value, or nothing with a Python exception set; then this returns
  // null and the cell stays empty. Needs the GIL.
  template <class Init>
  const T* get_or_init(Init&& init) {
    if (const T* value = get()) return value;
    std::unique_lock<std::mutex> lock;
    {
      ReleaseGil unlocked;
      lock = std::unique_lock(mutex_);
    }
    // Waiting threads hold the mutex without the GIL, so taking the GIL back while
    // holding the mutex cannot deadlock.
    if (const T* value = get()) return value;
    std::optional<T> made = std::forward<Init>(init)();
    if (!made) return nullptr;
    value_.emplace(std::move(*made));
    filled_.store(true, std::memory_order_release);
    return &*value_;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> filled_{false};
  std::optional<T> value_;
};

// The object in `cell`, made by `make` (a new reference, or null with a Python
// exception set) on first use and kept for the life of the process; null with the
// exception set while it cannot be made. Needs the GIL.
template <class Make>
PyObject* kept_object(GilOnceCell<PyObject*>& cell, Make make) {
  PyObject* const* kept = cell.get_or_init([&]() -> std::optional<PyObject*> {
    PyObject* made = make();
    if (made == nullptr) return std::nullopt;
    return made;
  });
  return kept == nullptr ? nullptr : *kept;
}

// A new weakref.WeakKeyDictionary.
PyObject* new_weak_key_dictionary();

}  // namespace quorlith::python

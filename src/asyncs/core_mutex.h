#pragma once

// CoreMutex: the mutex of every lock the core holds. It is a std::mutex that also
// counts, per thread, the core locks the thread holds, so that code which must never
// run under one (a log sink, which may need Python's GIL) can check:
//
//   class Registry {
//     mutable CoreMutex mutex_;
//     std::condition_variable_any changed_;   // the condition variable for it
//   };
//   std::lock_guard lock(mutex_);             // the standard guards all work
//   std::unique_lock lock(mutex_, std::try_to_lock);
//
//   if (core_locks_held() != 0) ...           // this thread is under a core lock
//
// A guard that is no mutex (a "loading" flag others wait on) marks its holder with
// a CoreLockMark for as long as it is held.
//
// Under a core lock: no log records (collect them in a log::Deferred declared before
// the guard), no call into Python, no waiting for a pool job.

#include <cstddef>
#include <mutex>

namespace quorlith {

namespace detail {
extern thread_local std::size_t held_core_locks;
}  // namespace detail

// The number of core locks the calling thread holds.
inline std::size_t core_locks_held() {
  return detail::held_core_locks;
}

class CoreMutex {
 public:
  CoreMutex() = default;
  CoreMutex(const CoreMutex&) = delete;
  CoreMutex& operator=(const CoreMutex&) = delete;

  void lock() {
    mutex_.lock();
    ++detail::held_core_locks;
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    ++detail::held_core_locks;
    return true;
  }
  void unlock() {
    --detail::held_core_locks;
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
};

// Counts as a held core lock from construction to destruction, on this thread.
class CoreLockMark {
 public:
  CoreLockMark() { ++detail::held_core_locks; }
  ~CoreLockMark() { --detail::held_core_locks; }
  CoreLockMark(const CoreLockMark&) = delete;
  CoreLockMark& operator=(const CoreLockMark&) = delete;
};

}  // namespace quorlith

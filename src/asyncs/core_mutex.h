#pragma once

// CoreMutex: the mutex of every lock the core holds. It is a std::mutex that also
//  - holds the log records written under it, on its thread, until the thread's last
//    core lock is released (log.h: a sink never runs under a core lock), and
//  - counts, per thread, the core locks the thread holds, so that code which must
//    never run under one can check (the test sink does).
//
//   class Registry {
//     mutable CoreMutex mutex_;
//     std::condition_variable_any changed_;   // the condition variable for it
//   };
//   std::lock_guard lock(mutex_);             // the standard guards all work
//   std::unique_lock lock(mutex_, std::try_to_lock);
//   log::warn(kTarget, "...");                // written when `lock` is released
//
//   if (core_locks_held() != 0) ...           // this thread is under a core lock
//
// A guard that is no mutex (a "loading" flag others wait on) marks its holder with a
// CoreLockMark for as long as it is held.
//
// Under a core lock: no call into Python, no waiting for a pool job.

#include <cstddef>
#include <mutex>

#include "base/log.h"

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
    taken();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    taken();
    return true;
  }
  // Writes the held records once this was the thread's last core lock.
  void unlock() {
    --detail::held_core_locks;
    mutex_.unlock();
    log::end_hold();
  }

 private:
  static void taken() noexcept {
    ++detail::held_core_locks;
    log::begin_hold();
  }

  std::mutex mutex_;
};

// Counts as a held core lock, holding records, from construction to destruction.
class CoreLockMark {
 public:
  CoreLockMark() noexcept {
    ++detail::held_core_locks;
    log::begin_hold();
  }
  ~CoreLockMark() {
    --detail::held_core_locks;
    log::end_hold();
  }
  CoreLockMark(const CoreLockMark&) = delete;
  CoreLockMark& operator=(const CoreLockMark&) = delete;
};

}  // namespace quorlith

#pragma once

// A mutex that can be waited for either by blocking a thread or by registering
// a waiter that is told when the lock has been handed to it. Waiters of both
// kinds are served first come, first served; an unlock hands the lock straight
// to the next waiter.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "asyncs/core_mutex.h"

namespace quorlith {

class AsyncMutex {
 public:
  using Ticket = std::uint64_t;

  // Blocks until the lock is held.
  void lock();
  bool try_lock();
  // Takes the lock now and returns true, or queues the waiter and returns false;
  // `granted` is later called once, by the thread that hands the lock over, with
  // the lock already held by the waiter. Keep it short: it runs inside unlock().
  bool lock_async(std::function<void()> granted, Ticket* ticket);
  // Removes a queued waiter. False when the lock was already handed to it (its
  // owner must then unlock).
  bool withdraw(Ticket ticket);
  void unlock();

  bool is_locked() const;

 private:
  struct Waiter {
    Ticket ticket;
    std::function<void()> granted;  // empty for a blocked thread
    bool* handed = nullptr;         // set for a blocked thread
  };

  mutable CoreMutex mutex_;
  std::condition_variable_any handed_over_;
  bool locked_ = false;
  Ticket next_ticket_ = 1;
  std::deque<Waiter> waiters_;
};

}  // namespace quorlith

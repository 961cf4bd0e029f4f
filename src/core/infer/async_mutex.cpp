/*
 * Ownership is one flag plus a queue of waiters, both guarded by a short-held inner mutex. When
 * someone is queued, unlock() leaves the flag set and passes ownership to the front entry, so a
 * newcomer cannot slip in between.
 */
#include "core/infer/async_mutex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quorlith {

void AsyncMutex::lock() {
  std::unique_lock lock(mutex_);
  if (!locked_) {
    locked_ = true;
    return;
  }
  bool handed = false;
  waiters_.push_back({next_ticket_++, {}, &handed});
  // handed lives on this stack frame, so the wait must outlast the queue entry that points to it.
  handed_over_.wait(lock, [&] { return handed; });
}

bool AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

bool AsyncMutex::lock_async(std::function<void()> granted, Ticket* ticket) {
  std::lock_guard lock(mutex_);
  *ticket = next_ticket_++;
  if (!locked_) {
    locked_ = true;
    return true;
  }
  waiters_.push_back({*ticket, std::move(granted), nullptr});
  return false;
}

bool AsyncMutex::withdraw(Ticket ticket) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(),
                         [&](const Waiter& w) { return w.ticket == ticket; });
  if (it == waiters_.end()) return false;
  waiters_.erase(it);
  return true;
}

void AsyncMutex::unlock() {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
#ifdef QUORLITH_CHECKED
    if (!locked_) {
      std::fputs("AsyncMutex::unlock() of a lock that is not held\n", stderr);
      std::abort();
    }
#endif
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    Waiter next = std::move(waiters_.front());
    waiters_.pop_front();
    if (next.handed != nullptr) {
      *next.handed = true;
      // Blocked threads share one condition variable; notify_one could wake a thread whose own
      // flag is still false.
      handed_over_.notify_all();
      return;
    }
    granted = std::move(next.granted);
  }
  // Called after mutex_ is released, so the callback may use this lock again without deadlocking.
  granted();
}

bool AsyncMutex::is_locked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

}  // namespace quorlith

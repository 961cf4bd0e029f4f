/*
 * Keeps the state of a reader-writer lock under one mutex: uses counted per owner, owners that are
 * closing, and the closes waiting for the write side. A change that may free the write side is
 * followed by grant_locked for asynchronous closes and a notify_all for blocking ones. Callbacks
 * are moved out under the mutex and run after it is released, so they may enter the lock again.
 */
#include "python/closable.h"

#include <atomic>

namespace quorlith::python {

UseOwner this_thread_owner() {
  // Numbers start at 1 and are drawn once per thread, on its first call.
  static std::atomic<UseOwner> next{1};
  thread_local const UseOwner owner = next.fetch_add(1);
  return owner;
}

bool ClosableLock::try_use(UseOwner owner) {
  std::lock_guard lock(mutex_);
  // A close that is merely queued already refuses uses, even for an owner that holds one;
  // otherwise a steady flow of calls could hold the close up forever.
  if (writer_ || !closers_.empty()) return false;
  for (Uses& uses : uses_) {
    if (uses.owner == owner) {
      ++uses.count;
      return true;
    }
  }
  uses_.push_back({owner, 1});
  return true;
}

void ClosableLock::release_use(UseOwner owner) {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    for (auto it = uses_.begin(); it != uses_.end(); ++it) {
      if (it->owner != owner) continue;
      // The entry goes with its last use: writable_by looks at the presence of an entry, not at
      // its count.
      if (--it->count == 0) uses_.erase(it);
      break;
    }
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
}

bool ClosableLock::closing_by(UseOwner owner) const {
  std::lock_guard lock(mutex_);
  for (UseOwner closer : closers_) {
    if (closer == owner) return true;
  }
  return false;
}

// The caller holds `mutex_`. Example: owners 1 and 2 each hold a use. When 1 closes, the use of 2
// blocks it; once 2 closes as well, both uses are skipped and 1 can go ahead, where otherwise each
// would wait for the other.
bool ClosableLock::writable_by(UseOwner owner) const {
  if (writer_) return false;
  for (const Uses& uses : uses_) {
    if (uses.owner == owner) continue;
    bool closing = false;
    for (UseOwner closer : closers_) closing = closing || closer == uses.owner;
    if (!closing) return false;
  }
  return true;
}

void ClosableLock::end_close(UseOwner owner) {
  for (auto it = closers_.begin(); it != closers_.end(); ++it) {
    if (*it == owner) {
      // Removes a single entry, so another close registered by the same owner stays under way.
      closers_.erase(it);
      return;
    }
  }
}

bool ClosableLock::try_write_or_queue(UseOwner owner) {
  std::lock_guard lock(mutex_);
  closers_.push_back(owner);
  // Another close that waited first takes the write side first.
  if (blocking_waiters_ == 0 && async_writers_.empty() && writable_by(owner)) {
    writer_ = true;
    return true;
  }
  // Counted before the mutex is released, so no asynchronous close is granted the lock between
  // this return and wait_write, which takes the count back.
  ++blocking_waiters_;
  // The uses of other owners may now be left only to closers.
  changed_.notify_all();
  return false;
}

void ClosableLock::wait_write(UseOwner owner) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return writable_by(owner); });
  --blocking_waiters_;
  writer_ = true;
}

std::uint64_t ClosableLock::write_async(std::function<void()> acquired, UseOwner owner) {
  std::uint64_t ticket = 0;
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    closers_.push_back(owner);
    // `closers_` already includes this owner, so its own uses count as closing when the earlier
    // closes are tested again below.
    if (blocking_waiters_ > 0 || !async_writers_.empty() || !writable_by(owner)) {
      ticket = next_ticket_++;
      async_writers_.push_back({ticket, owner, std::move(acquired)});
      // The uses of this owner no longer hold up the closes before it.
      granted = grant_locked();
      changed_.notify_all();
    } else {
      writer_ = true;
      granted = std::move(acquired);
    }
  }
  if (granted) granted();
  return ticket;
}

bool ClosableLock::withdraw_write(std::uint64_t ticket) {
  std::function<void()> withdrawn;
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    auto it = async_writers_.begin();
    while (it != async_writers_.end() && it->ticket != ticket) ++it;
    if (it == async_writers_.end()) return false;
    // Moved out so that the callback and what it captured are destroyed on return, after the mutex
    // is released.
    withdrawn = std::move(it->acquired);
    end_close(it->owner);
    async_writers_.erase(it);
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
  return true;
}

void ClosableLock::release_write(UseOwner owner, bool failed) {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    writer_ = false;
    end_close(owner);
    // Poison stays: a later close that succeeds does not clear it.
    poisoned_ = poisoned_ || failed;
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
}

bool ClosableLock::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

std::function<void()> ClosableLock::grant_locked() {
  // Blocking closes wake through the condition; an asynchronous one is handed the
  // lock only when no blocking close is waiting for it.
  if (blocking_waiters_ > 0 || async_writers_.empty() ||
      !writable_by(async_writers_.front().owner)) {
    return {};
  }
  // Set before the callback runs, so nobody can take the lock in the gap between unlocking and the
  // call.
  writer_ = true;
  std::function<void()> next = std::move(async_writers_.front().acquired);
  async_writers_.pop_front();
  return next;
}

std::string being_closed_text(const char* class_name) {
  return std::string("The `") + class_name + "` is being closed";
}

std::string closed_text(const char* class_name) {
  return std::string("The `") + class_name + "` is closed";
}

void log_still_in_use(const char* class_name) {
  log::warn(kPythonApiLogTarget,
            std::string("The `") + class_name + "` is still in use. Waiting before closing");
}

void log_closing(const char* class_name) {
  if (!log::enabled(log::Level::Debug)) return;
  log::debug(kPythonApiLogTarget, std::string("Closing a ") + class_name);
}

}  // namespace quorlith::python

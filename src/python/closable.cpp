#include "python/closable.h"

#include <atomic>

namespace quorlith::python {

HoldOwner this_thread_owner() {
  static std::atomic<HoldOwner> next{1};
  thread_local const HoldOwner owner = next.fetch_add(1);
  return owner;
}

bool ClosableLock::try_read() {
  std::lock_guard lock(mutex_);
  if (writer_ || waiting_writers_ > 0 || !async_writers_.empty()) return false;
  ++readers_;
  return true;
}

void ClosableLock::release_read() {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    --readers_;
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
}

bool ClosableLock::try_hold(HoldOwner owner) {
  std::lock_guard lock(mutex_);
  if (writer_ || waiting_writers_ > 0 || !async_writers_.empty()) return false;
  for (auto& [holder, count] : holds_) {
    if (holder == owner) {
      ++count;
      return true;
    }
  }
  holds_.emplace_back(owner, 1);
  return true;
}

void ClosableLock::release_hold(HoldOwner owner) {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    for (auto it = holds_.begin(); it != holds_.end(); ++it) {
      if (it->first != owner) continue;
      if (--it->second == 0) holds_.erase(it);
      break;
    }
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
}

std::size_t ClosableLock::holds_except(HoldOwner owner) const {
  std::size_t count = 0;
  for (const auto& [holder, n] : holds_) {
    if (holder != owner) count += n;
  }
  return count;
}

bool ClosableLock::try_write_or_queue(HoldOwner owner) {
  std::lock_guard lock(mutex_);
  if (!writer_ && readers_ == 0 && holds_except(owner) == 0 && async_writers_.empty()) {
    writer_ = true;
    return true;
  }
  ++waiting_writers_;
  return false;
}

void ClosableLock::wait_write(HoldOwner owner) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writer_ && readers_ == 0 && holds_except(owner) == 0; });
  --waiting_writers_;
  writer_ = true;
}

std::uint64_t ClosableLock::write_async(std::function<void()> acquired) {
  {
    std::lock_guard lock(mutex_);
    if (writer_ || readers_ > 0 || !holds_.empty() || waiting_writers_ > 0 ||
        !async_writers_.empty()) {
      const std::uint64_t ticket = next_ticket_++;
      async_writers_.emplace_back(ticket, std::move(acquired));
      return ticket;
    }
    writer_ = true;
  }
  acquired();
  return 0;
}

bool ClosableLock::withdraw_write(std::uint64_t ticket) {
  std::function<void()> withdrawn;
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    auto it = async_writers_.begin();
    while (it != async_writers_.end() && it->first != ticket) ++it;
    if (it == async_writers_.end()) return false;
    withdrawn = std::move(it->second);
    async_writers_.erase(it);
    granted = grant_locked();
    changed_.notify_all();
  }
  if (granted) granted();
  return true;
}

void ClosableLock::release_write(bool failed) {
  std::function<void()> granted;
  {
    std::lock_guard lock(mutex_);
    writer_ = false;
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
  // Blocking writers wake through the condition; an asynchronous one is handed the
  // lock only when no blocking writer is waiting for it.
  if (writer_ || readers_ > 0 || !holds_.empty() || waiting_writers_ > 0 ||
      async_writers_.empty()) {
    return {};
  }
  writer_ = true;
  std::function<void()> next = std::move(async_writers_.front().second);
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

#include "asyncs/worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quorlith::asyncs {

thread_local bool detail::on_pool_worker = false;

namespace {

std::size_t clamp_thread_limit(std::size_t limit) {
  return std::clamp(limit, kMinThreadLimit, kMaxThreadLimit);
}

}  // namespace

std::size_t thread_limit_from_text(const char* text) {
  if (text == nullptr) return kDefaultThreadLimit;
  std::string_view rest(text);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return kDefaultThreadLimit;
  std::size_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return kDefaultThreadLimit;
    // Saturates: any larger value clamps to the maximum anyway.
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), kMaxThreadLimit);
  }
  return negative ? kMinThreadLimit : clamp_thread_limit(value);
}

WorkerPool::WorkerPool(std::size_t thread_limit)
    : thread_limit_(clamp_thread_limit(thread_limit)) {}

WorkerPool& WorkerPool::shared() {
  static WorkerPool* const pool = new WorkerPool();
  return *pool;
}

bool WorkerPool::set_thread_limit(std::size_t limit) {
  // Under the pool's lock, so that a first job cannot start a thread in between.
  WorkerPool& pool = shared();
  std::lock_guard lock(pool.mutex_);
  if (pool.started_) return false;
  pool.thread_limit_ = clamp_thread_limit(limit);
  return true;
}

bool WorkerPool::set_thread_limit_from_environment() {
  return set_thread_limit(thread_limit_from_text(std::getenv(kThreadLimitVariable)));
}

void WorkerPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    started_ = true;
    // Idle threads each take one queued job; start one more when they are too few.
    if (idle_ < jobs_.size() && threads_ < thread_limit_) {
      try {
        std::thread([this] { work(); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        if (threads_ == 0) {
          jobs_.pop_back();
          throw;
        }
      }
    }
  }
  ready_.notify_one();
}

std::size_t WorkerPool::thread_limit() const {
  std::lock_guard lock(mutex_);
  return thread_limit_;
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void WorkerPool::work() {
  detail::on_pool_worker = true;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job owns what it captured; it is released here, on the worker. A job has
    // nowhere to send an exception, and one escaping the thread would end the process.
    try {
      job();
      job = nullptr;
    } catch (...) {
    }
  }
}

}  // namespace quorlith::asyncs

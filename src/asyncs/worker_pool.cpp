#include "asyncs/worker_pool.h"

#include <atomic>
#include <system_error>

namespace quorlith::asyncs {
namespace {

std::atomic<std::size_t> g_thread_limit{0};

}  // namespace

WorkerPool& WorkerPool::shared() {
  // Never destroyed: workers may still be blocked in jobs when the process ends.
  static WorkerPool* const pool = new WorkerPool();
  return *pool;
}

bool WorkerPool::set_thread_limit(std::size_t limit) {
  // Under the pool's lock, so that a first job cannot start the threads in between.
  WorkerPool& pool = shared();
  std::lock_guard lock(pool.mutex_);
  if (pool.started_) return false;
  g_thread_limit.store(limit);
  return true;
}

void WorkerPool::start_locked() {
  std::size_t count = std::thread::hardware_concurrency();
  if (count == 0) count = 1;
  const std::size_t limit = g_thread_limit.load();
  if (limit != 0 && count > limit) count = limit;
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
      threads_.back().detach();
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
      break;
    }
  }
  started_ = true;
}

void WorkerPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!started_) start_locked();
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return !jobs_.empty(); });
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

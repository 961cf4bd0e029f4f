#include "asyncs/worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quorlith::asyncs {

thread_local bool detail::on_pool_worker = false;
thread_local std::size_t detail::jobs_submitted_here = 0;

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
  static WorkerPool* const pool = [] {
    auto* made = new WorkerPool();
    ForkGuard<WorkerPool>::install(made);
    return made;
  }();
  return *pool;
}

// In a child of fork(), under the lock: the queued jobs may hold anything of the
// parent's, locks of its vanished threads among them, so they are set aside, not run
// nor destroyed.
void WorkerPool::forget_parent_threads() noexcept {
  parents_jobs_.splice(parents_jobs_.end(), jobs_);
  idle_.clear();
  threads_ = 0;
  starting_ = 0;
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
  Worker* woken = nullptr;
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    if (!idle_.empty()) {
      woken = idle_.back();
      idle_.pop_back();
      woken->job = std::move(job);
      woken->handed = true;
    } else {
      // Busy threads take queued jobs when they finish, so the queue needs a new thread
      // only for the jobs that no starting thread will take.
      std::unique_ptr<Worker> worker;
      if (starting_ <= jobs_.size() && threads_ < thread_limit_) {
        worker = std::make_unique<Worker>();
        idle_.reserve(threads_ + 1);
      }
      jobs_.push_back(std::move(job));
      if (worker) {
        try {
          std::thread([this, &self = *worker] { work(self); }).detach();
          worker.release();  // lives as long as its thread, that is for ever
          ++threads_;
          ++starting_;
        } catch (const std::system_error&) {
          if (threads_ == 0) {
            jobs_.pop_back();
            throw;
          }
        }
      }
    }
  }
  ++detail::jobs_submitted_here;
  // Outside the lock: a worker never ends, so it is still there.
  if (woken != nullptr) woken->wake.notify_one();
}

std::size_t WorkerPool::thread_limit() const {
  std::lock_guard lock(mutex_);
  return thread_limit_;
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

std::size_t WorkerPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void WorkerPool::work(Worker& self) {
  detail::on_pool_worker = true;
  std::unique_lock lock(mutex_);
  --starting_;
  for (;;) {
    Job job;
    if (!jobs_.empty()) {
      job = std::move(jobs_.front());
      jobs_.pop_front();
    } else {
      idle_.push_back(&self);  // never allocates: the room is reserved
      self.wake.wait(lock, [&] { return self.handed; });
      self.handed = false;
      job = std::move(self.job);
      self.job = nullptr;
    }
    lock.unlock();
    // The job owns what it captured; it is released here, on the worker. A job has
    // nowhere to send an exception, and one escaping the thread would end the process.
    try {
      job();
      job = nullptr;
    } catch (...) {
    }
    lock.lock();
  }
}

}  // namespace quorlith::asyncs

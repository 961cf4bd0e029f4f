#include "core/infer/deferred_release.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "asyncs/core_mutex.h"

namespace quorlith {
namespace {

class Releaser {
 public:
  Releaser() : thread_([this] { loop(); }) { thread_.detach(); }

  void push(std::shared_ptr<void> object) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(object));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      std::shared_ptr<void> object = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      object.reset();
      lock.lock();
    }
  }

  CoreMutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::shared_ptr<void>> queue_;
  std::thread thread_;
};

}  // namespace

void release_later(std::shared_ptr<void> object) {
  static Releaser* releaser = new Releaser();  // lives as long as the process
  releaser->push(std::move(object));
}

}  // namespace quorlith

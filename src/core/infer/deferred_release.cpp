#include "core/infer/deferred_release.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "asyncs/core_mutex.h"
#include "asyncs/fork_guard.h"

namespace quorlith {
namespace {

// One thread that drops what it is given, started on first use. A child made by
// fork() lacks the thread: it starts one of its own and leaves the parent's queue be.
class Releaser {
 public:
  static Releaser& instance() {
    static Releaser* const releaser = [] {
      auto* made = new Releaser();  // lives as long as the process
      asyncs::ForkGuard<Releaser>::install(made);
      return made;
    }();
    return *releaser;
  }

  void push(std::shared_ptr<void> object) {
    Line* line = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (line_ == nullptr) start();
      line_->queue.push_back(std::move(object));
      line = line_;
    }
    line->wake.notify_one();  // a line lives as long as its thread, that is for ever
  }

 private:
  // The queue of a thread and its wake-up.
  struct Line {
    std::condition_variable_any wake;
    std::deque<std::shared_ptr<void>> queue;
  };

  void start() {
    auto line = std::make_unique<Line>();
    std::thread([this, &own = *line] { loop(own); }).detach();
    line_ = line.release();
  }

  void loop(Line& line) {
    std::unique_lock lock(mutex_);
    for (;;) {
      line.wake.wait(lock, [&] { return !line.queue.empty(); });
      std::shared_ptr<void> object = std::move(line.queue.front());
      line.queue.pop_front();
      lock.unlock();
      object.reset();
      lock.lock();
    }
  }

  friend class asyncs::ForkGuard<Releaser>;
  CoreMutex& fork_mutex() noexcept { return mutex_; }
  // The parent's thread is gone; its line, with what it still held, is left as it is.
  void forget_parent_threads() noexcept { line_ = nullptr; }

  CoreMutex mutex_;
  Line* line_ = nullptr;
};

}  // namespace

void release_later(std::shared_ptr<void> object) {
  Releaser::instance().push(std::move(object));
}

}  // namespace quorlith

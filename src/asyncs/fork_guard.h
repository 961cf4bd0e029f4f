#pragma once

// fork() for a process-wide object whose threads the child will lack: the forking
// thread holds the object's lock across the fork, so the child finds it whole, not
// halfway through a change by a thread it lacks; the child then forgets the parent's
// threads, with the lock still held.
//
//   class Pool {
//     friend class ForkGuard<Pool>;
//     CoreMutex& fork_mutex() noexcept { return mutex_; }
//     void forget_parent_threads() noexcept;  // in the child, under the lock
//   };
//   ForkGuard<Pool>::install(made);  // once, when the object is made

#include <pthread.h>

#include <atomic>
#include <system_error>
#include <utility>

namespace quorlith::asyncs {

template <class T>
class ForkGuard {
 public:
  // Registers the handlers for `object`, once per T. Throws std::system_error.
  static void install(T* object) {
    if (const int error = pthread_atfork(&prepare, &in_parent, &in_child)) {
      throw std::system_error(error, std::generic_category(), "pthread_atfork");
    }
    current_.store(object, std::memory_order_release);
  }

 private:
  static void prepare() noexcept {
    T* object = current_.load(std::memory_order_acquire);
    if (object != nullptr) object->fork_mutex().lock();
    locked_ = object;
  }
  static void in_parent() noexcept {
    if (T* object = std::exchange(locked_, nullptr)) object->fork_mutex().unlock();
  }
  static void in_child() noexcept {
    T* object = std::exchange(locked_, nullptr);
    if (object == nullptr) return;
    object->forget_parent_threads();
    object->fork_mutex().unlock();
  }

  static inline std::atomic<T*> current_{nullptr};
  // The object whose lock the forking thread took (forks take turns on that lock).
  static inline T* locked_ = nullptr;
};

}  // namespace quorlith::asyncs

#pragma once

// The two execution flavours. Core operations are written once as synchronous,
// thread-safe code; a flavour only decides where a blocking step runs:
//
//   SingleTasked: on the calling thread (the blocking API); `run` returns the value.
//   BlockingThreadPool: as a job on the process-wide worker pool (the asyncio API);
//   `run` returns a Task (asyncs/task.h) that the caller polls or composes.
//
//   auto bytes = SingleTasked::run([&] { return read_file(path); });         // value
//   auto later = BlockingThreadPool::run([p = path] { return read_file(p); }); // Task
//   auto none = Flavour::ready(Phrases());  // a result at once, in the flavour's form
//
// A job may take a `const CancelToken&` and check it between steps; SingleTasked
// passes one that is never cancelled.
//
// Objects generic over the flavour keep a stateless `_marker` whose debug text names it.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "asyncs/task.h"
#include "asyncs/worker_pool.h"
#include "base/debug_text.h"

namespace quorlith::asyncs {

struct SingleTasked {
  static constexpr std::string_view kTypePath = kSingleTaskedTypePath;

  template <class F>
  static auto run(F&& job) {
    if constexpr (std::is_invocable_v<F&, const CancelToken&>) {
      return job(static_cast<const CancelToken&>(CancelToken()));
    } else {
      return job();
    }
  }

  template <class T>
  static T ready(T value) {
    return value;
  }
};

struct BlockingThreadPool {
  static constexpr std::string_view kTypePath = kBlockingThreadPoolTypePath;

  // Runs `job` (which owns everything it needs) on the shared pool.
  template <class F>
  static auto run(F&& job) {
    return WorkerPool::shared().run(std::forward<F>(job));
  }

  template <class T>
  static Task<T> ready(T value) {
    return Task<T>::ready(std::move(value));
  }
};

// The stateless marker of a flavour, kept by objects generic over it.
template <class Flavour>
struct FlavourMarker {};

// "Marker<quorlith_core::asyncs::SingleTasked>" and likewise for the pool.
template <class Flavour>
std::string debug_text(FlavourMarker<Flavour>) {
  return debug_flavour_marker(Flavour::kTypePath);
}

}  // namespace quorlith::asyncs

#pragma once

// The two execution flavours. Core operations are written once as synchronous,
// thread-safe code; a flavour only decides where a blocking step runs:
//
//   SingleTasked: on the calling thread (the blocking API).
//   BlockingThreadPool: as a job on the process-wide worker pool (the asyncio API),
//   whose completion the caller awaits.
//
//   auto bytes = SingleTasked::run([&] { return read_file(path); });         // value
//   auto later = BlockingThreadPool::run([p = path] { return read_file(p); }); // future
//
// Objects generic over the flavour keep a stateless `_marker` whose debug text names it.

#include <future>
#include <string_view>
#include <type_traits>
#include <utility>

#include "asyncs/worker_pool.h"
#include "debug_text.h"

namespace quorlith::asyncs {

struct SingleTasked {
  static constexpr std::string_view kTypePath = kSingleTaskedTypePath;

  template <class F>
  static std::invoke_result_t<F&> run(F&& job) {
    return job();
  }
};

struct BlockingThreadPool {
  static constexpr std::string_view kTypePath = kBlockingThreadPoolTypePath;

  // Runs `job` (which owns everything it needs) on the shared pool; its result or
  // exception arrives through the future.
  template <class F>
  static std::future<std::invoke_result_t<std::decay_t<F>&>> run(F&& job) {
    return WorkerPool::shared().submit_for_result(std::forward<F>(job));
  }
};

// "Marker<quorlith_core::asyncs::SingleTasked>" and likewise for the pool.
template <class Flavour>
std::string flavour_marker_debug() {
  return debug_flavour_marker(Flavour::kTypePath);
}

}  // namespace quorlith::asyncs

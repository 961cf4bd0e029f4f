/*
 * Passes log records to one process-wide sink, filtered by level. The mutex guards the sink
 * pointer, while the level is an atomic, so a disabled record costs no lock. Deferred queues owned
 * copies and sends them through the same write() later.
 */
#include "log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace quorlith::log {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<const Sink> sink;
  std::atomic<int> max_level{0};
};

State& state() {
  static State* s = new State();  // never destroyed: records may come from exiting threads
  return *s;
}

}  // namespace

Sink set_sink(Sink sink, Level max_level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::shared_ptr<const Sink> previous = std::move(s.sink);
  const bool has_sink = static_cast<bool>(sink);
  s.sink = has_sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  // Levels start at 1, so 0 disables them all when there is no sink.
  s.max_level.store(has_sink ? static_cast<int>(max_level) : 0, std::memory_order_release);
  return previous ? *previous : Sink();
}

bool enabled(Level level) {
  return static_cast<int>(level) <= state().max_level.load(std::memory_order_acquire);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  State& s = state();
  // The shared copy keeps the sink alive if another thread replaces it, and lets it run outside
  // the mutex, so a sink may itself log.
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  if (sink) (*sink)({level, target, message});
}

Deferred::~Deferred() {
  // A record cannot be reported from here; a throwing sink loses the rest.
  try {
    flush();
  } catch (...) {
  }
}

void Deferred::write(Level level, std::string_view target, std::string message) {
  if (!enabled(level)) return;
  kept_.push_back({level, std::string(target), std::move(message)});
}

void Deferred::flush() {
  // Emptied before writing, so records are not sent twice if a sink throws and the destructor
  // flushes again.
  std::vector<Kept> kept = std::move(kept_);
  kept_.clear();
  for (const Kept& record : kept) log::write(record.level, record.target, record.message);
}

}  // namespace quorlith::log

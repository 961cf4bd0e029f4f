/*
 * Sends log records to one process-wide sink, or queues them per thread while a hold is open.
 * write() filters by level, then either queues a copy or calls deliver(), and the outermost
 * end_hold() drains the queue in order. The sink and level are shared by all threads, while the
 * hold depth and queue are thread-local and need no lock.
 */
#include "base/log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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

struct HeldRecord {
  Level level;
  // Owned copies, since the views given to write() may be gone when the hold ends.
  std::string target;
  std::string message;
};

struct Held {
  int depth = 0;
  std::vector<HeldRecord> records;
};

thread_local Held held;

void deliver(Level level, std::string_view target, std::string_view message) {
  State& s = state();
  // Copied under the mutex and called outside it, so the sink survives a concurrent set_sink and
  // may itself log.
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  if (sink) (*sink)({level, target, message});
}

}  // namespace

HoldRecords::HoldRecords() noexcept {
  begin_hold();
}

HoldRecords::~HoldRecords() {
  end_hold();
}

void begin_hold() noexcept {
  ++held.depth;
}

void end_hold() noexcept {
  if (--held.depth > 0) return;
  // Emptied before delivery, so a sink that opens its own hold cannot alter the list being walked.
  std::vector<HeldRecord> records = std::move(held.records);
  held.records.clear();
  for (const HeldRecord& r : records) {
    // A sink that fails loses its record, never the caller's work.
    try {
      deliver(r.level, r.target, r.message);
    } catch (...) {
    }
  }
}

Sink set_sink(Sink sink, Level max_level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::shared_ptr<const Sink> previous = std::move(s.sink);
  const bool has_sink = static_cast<bool>(sink);
  s.sink = has_sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  // Level 0 lies below Error (1), so enabled() refuses every level without a sink.
  s.max_level.store(has_sink ? static_cast<int>(max_level) : 0, std::memory_order_release);
  return previous ? *previous : Sink();
}

bool enabled(Level level) {
  return static_cast<int>(level) <= state().max_level.load(std::memory_order_acquire);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  if (held.depth > 0) {
    held.records.push_back({level, std::string(target), std::string(message)});
    return;
  }
  deliver(level, target, message);
}

}  // namespace quorlith::log

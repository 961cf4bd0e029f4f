#pragma once

// The logging facade: records with a target, a level and a message. By default
// records go nowhere; the Python module installs a sink that forwards them to
// Python's `logging`, and tests install one that captures them.
//
//   log::warn("quorlith_core::metas", "`...`: different `name` (...)");
//
// A sink never runs under a core lock: the Python sink takes the GIL, and a thread
// holding the GIL may be waiting for that lock. Every core lock (asyncs/core_mutex.h)
// holds the records written under it until it is released; other locks use
// LockedSection below.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quorlith::log {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// Replaces the process-wide sink (an empty one drops records) and the highest level
// passed to it. Returns the previous sink.
Sink set_sink(Sink sink, Level max_level = Level::Debug);
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

// Records written on this thread while a HoldRecords is alive are kept and handed
// to the sink when the outermost one ends. A locked section holds its records so
// that the sink (which may call into Python, and from there back into the library)
// never runs while the lock is held:
//
//   LockedSection<std::mutex> locked(mutex_);   // records wait for the unlock
class HoldRecords {
 public:
  HoldRecords() noexcept;
  ~HoldRecords();
  HoldRecords(const HoldRecords&) = delete;
  HoldRecords& operator=(const HoldRecords&) = delete;
};

// The same as a pair of calls, for holders that are no scope (a lock's lock and
// unlock). Each begin_hold is matched by one end_hold on the same thread.
void begin_hold() noexcept;
void end_hold() noexcept;

// A lock guard whose records are written after the lock is released.
template <class Mutex>
class LockedSection {
 public:
  explicit LockedSection(Mutex& mutex) : lock_(mutex) {}

 private:
  HoldRecords held_;  // declared first: ends after the lock is released
  std::lock_guard<Mutex> lock_;
};

inline void error(std::string_view target, std::string_view message) {
  write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
  write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
  write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
  write(Level::Debug, target, message);
}

}  // namespace quorlith::log

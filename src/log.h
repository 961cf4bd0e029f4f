#pragma once

// The logging facade: records with a target, a level and a message. By default
// records go nowhere; the Python module installs a sink that forwards them to
// Python's `logging`, and tests install one that captures them.
//
//   log::warn("quorlith_core::metas", "`...`: different `name` (...)");
//
// A sink never runs under a core lock (asyncs/core_mutex.h): the Python sink takes the
// GIL, and a thread holding the GIL may be waiting for that lock. Records made while a
// core lock is held are collected in a Deferred declared before the guard, so that
// they are written once the lock is released:
//
//   log::Deferred records;
//   std::lock_guard lock(mutex_);
//   records.warn(kLogTarget, "...");   // written when `records` goes, after `lock`

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Records kept to be written later, in order: at flush() or on destruction.
class Deferred {
 public:
  Deferred() = default;
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
  ~Deferred();

  void write(Level level, std::string_view target, std::string message);
  void warn(std::string_view target, std::string message) {
    write(Level::Warn, target, std::move(message));
  }
  void flush();

 private:
  struct Kept {
    Level level;
    std::string target;
    std::string message;
  };
  std::vector<Kept> kept_;
};

}  // namespace quorlith::log

#pragma once

// A log sink for tests that fails the test when a record arrives while the writing
// thread holds a core lock, then passes the record on. Installed for its lifetime; the
// previous sink comes back afterwards.
//
//   std::vector<std::string> warnings;
//   testing::LockCheckedSink sink(
//       [&](const log::Record& r) { warnings.emplace_back(r.message); }, log::Level::Warn);

#include "base/log.h"

namespace quorlith::testing {

class LockCheckedSink {
 public:
  LockCheckedSink(log::Sink sink, log::Level max_level);
  ~LockCheckedSink();
  LockCheckedSink(const LockCheckedSink&) = delete;
  LockCheckedSink& operator=(const LockCheckedSink&) = delete;

 private:
  log::Sink previous_;
};

// The check alone, for sinks installed elsewhere.
log::Sink lock_checked(log::Sink sink);

}  // namespace quorlith::testing

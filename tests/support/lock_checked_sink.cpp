/*
 * Wraps a log sink in a check of the core lock count, made before each record is forwarded; an
 * empty sink gets the check alone. LockCheckedSink holds the displaced sink, so nested instances
 * must end in reverse order.
 */
#include "support/lock_checked_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "asyncs/core_mutex.h"

namespace quorlith::testing {

log::Sink lock_checked(log::Sink sink) {
  return [sink = std::move(sink)](const log::Record& record) {
    if (core_locks_held() != 0) {
      ADD_FAILURE() << "a log record was written under " << core_locks_held()
                    << " core lock(s): " << record.message;
    }
    if (sink) sink(record);
  };
}

LockCheckedSink::LockCheckedSink(log::Sink sink, log::Level max_level)
    : previous_(log::set_sink(lock_checked(std::move(sink)), max_level)) {}

LockCheckedSink::~LockCheckedSink() {
  log::set_sink(std::move(previous_));
}

}  // namespace quorlith::testing

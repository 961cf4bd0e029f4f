#pragma once

// Polls a condition every millisecond until it holds (true) or `limit` has passed
// (false): a guard against a hang, never a timing.
//
//   EXPECT_TRUE(eventually([&] { return weak.expired(); }));

#include <chrono>
#include <thread>

namespace quorlith::testing {

template <class Predicate>
bool eventually(Predicate predicate,
                std::chrono::steady_clock::duration limit = std::chrono::minutes(2)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quorlith::testing

/*
 * Holds the failure paths of tasks that need no template: misuse goes to internal_error, while
 * waiting on a worker-pool thread prints a message and aborts.
 */
#include "asyncs/task.h"

#include <cstdio>
#include <cstdlib>

#include "asyncs/worker_pool.h"
#include "base/error.h"

namespace quorlith::asyncs::detail {

void task_misuse(const char* message) {
  internal_error(message);
}

void refuse_wait_on_worker() noexcept {
  if (!WorkerPool::on_worker_thread()) return;
  std::fputs(
      "Task::wait() on a worker-pool thread: a pool job must not wait for another task; "
      "chain it with then()\n",
      stderr);
  std::abort();
}

}  // namespace quorlith::asyncs::detail

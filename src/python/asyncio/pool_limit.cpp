/*
 * Hands the worker pool its thread limit, taken from the environment.
 */
#include "python/asyncio/pool_limit.h"

#include "asyncs/worker_pool.h"

namespace quorlith::python::asyncio {

void configure_worker_pool() {
  asyncs::WorkerPool::set_thread_limit_from_environment();
}

}  // namespace quorlith::python::asyncio

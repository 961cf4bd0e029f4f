#pragma once

// The worker pool's thread limit for the asyncio classes, from the environment
// variable QUORLITH_CORE_MAX_BLOCKING_THREADS (asyncs/worker_pool.h): a decimal integer
// clamped to 1..10000, 500 when missing or unparsable. Read once, at start-up,
// before the pool runs its first job.

namespace quorlith::python::asyncio {

void configure_worker_pool();

}  // namespace quorlith::python::asyncio

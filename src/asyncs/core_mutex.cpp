/*
 * Stores each thread's own count of held core locks, starting at zero.
 */
#include "asyncs/core_mutex.h"

namespace quorlith::detail {

thread_local std::size_t held_core_locks = 0;

}  // namespace quorlith::detail

#pragma once

// Who a use of a closable cell belongs to in the asyncio flavour (a coroutine's read,
// a stream's hold) and who a close does: the asyncio task that is running on this
// thread (a number per task, never reused), or this thread when no task runs. A close
// awaited by a task does not wait for that task's own uses, which only it could end.

#include "python/closable.h"

namespace quorlith::python::asyncio {

// Needs the GIL. Never raises.
UseOwner current_task_owner();

}  // namespace quorlith::python::asyncio

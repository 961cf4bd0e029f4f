#pragma once

// Who a stream's read hold belongs to in the asyncio flavour: the asyncio task that
// is running on this thread (a number per task, never reused), or this thread when
// no task runs. A close awaited by the task that made a stream does not wait for
// that stream, which only the same task could end.

#include "python/closable.h"

namespace quorlith::python::asyncio {

// Needs the GIL. Never raises.
HoldOwner current_task_owner();

}  // namespace quorlith::python::asyncio

#include "asyncs/task.h"

#include "base/error.h"

namespace quorlith::asyncs::detail {

void task_misuse(const char* message) {
  internal_error(message);
}

}  // namespace quorlith::asyncs::detail

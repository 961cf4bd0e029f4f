#pragma once

// Operating-system failures as cause objects that callers wrap into their Error.

#include "base/error.h"

namespace quorlith::asyncs {

// The failure of `errno_value`: its description followed by " (os error N)", e.g.
// "No such file or directory (os error 2)".
Cause os_error(int errno_value);

}  // namespace quorlith::asyncs

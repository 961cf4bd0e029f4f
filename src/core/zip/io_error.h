#pragma once

// The ZIP reader's own I/O failures as causes (operating-system errors: asyncs::os_error).

#include "base/error.h"

namespace quorlith::zip {

// "unexpected end of file": a header or entry cut off by the end of the file.
Cause unexpected_eof();
// "deflate decompression error": damaged deflate data.
Cause deflate_error();
// "out of memory": a buffer could not be allocated.
Cause out_of_memory();

}  // namespace quorlith::zip

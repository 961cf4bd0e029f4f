#pragma once

// I/O failures as causes: the ZIP reader's own, and operating-system errors.

#include "error.h"

namespace quorlith::zip {

// "No such file or directory (os error 2)" (asyncs::os_error).
Cause os_error(int errnum);
// "unexpected end of file": a header or entry cut off by the end of the file.
Cause unexpected_eof();
// "deflate decompression error": damaged deflate data.
Cause deflate_error();
// "out of memory": a buffer could not be allocated.
Cause out_of_memory();

}  // namespace quorlith::zip

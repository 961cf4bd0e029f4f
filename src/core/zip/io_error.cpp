/*
 * Builds each I/O failure through one helper, which puts the same message into the plain text and,
 * quoted, into a debug text that also names the error kind.
 */
#include "core/zip/io_error.h"

#include <string>

#include "base/debug_text.h"

namespace quorlith::zip {
namespace {

Cause io_kind_error(const char* kind, const char* message) {
  return make_cause(
      message, nullptr,
      std::string("Custom { kind: ") + kind + ", error: " + debug_quote(message) + " }");
}

}  // namespace

Cause unexpected_eof() {
  return io_kind_error("UnexpectedEof", "unexpected end of file");
}

Cause deflate_error() {
  return io_kind_error("InvalidData", "deflate decompression error");
}

Cause out_of_memory() {
  return io_kind_error("OutOfMemory", "out of memory");
}

}  // namespace quorlith::zip

/*
 * Collects what a callback prints to a FILE* in memory and returns it as a string.
 */
#include "support/printed_text.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorlith::testing {

std::string PrintedText(const std::function<void(FILE*)>& print) {
  char* data = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&data, &size);
  if (fp == nullptr) throw std::runtime_error("PrintedText: cannot open a memory stream");
  print(fp);
  // Data and size are final once the stream is closed.
  std::fclose(fp);
  std::string text(data, size);
  std::free(data);
  return text;
}

}  // namespace quorlith::testing

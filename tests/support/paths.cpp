/*
 * Looks up test locations: four of them can be redirected through the environment at run time,
 * while the source and binary directories stay as compiled in.
 */
#include "support/paths.h"

#include <cstdlib>

namespace quorlith::testing {
namespace {

std::string setting(const char* name, const char* built_in) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so "QL_PYTHON=" still gives the built-in value.
  return value != nullptr && *value != '\0' ? value : built_in;
}

}  // namespace

std::string dict_dir() {
  return setting("QL_DICT_DIR", QL_DICT_DIR);
}
std::string onnxruntime_path() {
  return setting("QL_ONNXRUNTIME", QL_ONNXRUNTIME);
}
std::string fixture_dir() {
  return setting("QL_FIXTURE_DIR", QL_FIXTURE_DIR);
}
std::string source_dir() {
  return QL_SOURCE_DIR;
}
std::string binary_dir() {
  return QL_BINARY_DIR;
}
std::string python() {
  return setting("QL_PYTHON", QL_PYTHON);
}

}  // namespace quorlith::testing

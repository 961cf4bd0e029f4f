#pragma once

#include <string>

namespace quorlith::testing {

// Locations fixed by the build: the dictionary, the runtime library, generated fixtures.
// An environment variable of the same name (QL_DICT_DIR, ...) overrides each.
std::string dict_dir();
std::string onnxruntime_path();
std::string fixture_dir();
std::string source_dir();
std::string binary_dir();
std::string python();

}  // namespace quorlith::testing

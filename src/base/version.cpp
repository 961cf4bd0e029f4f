#include "base/version.h"

namespace quorlith {

// QUORLITH_VERSION is defined for this file alone, from VERSION.
const char kVersion[] = QUORLITH_VERSION;

}  // namespace quorlith

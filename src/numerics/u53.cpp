/*
 * Converts a count to a signed integer, guarding the 53-bit invariant that make() establishes.
 */
#include "numerics/u53.h"

#include "base/error.h"

namespace quorlith {

std::int64_t U53::to_i64() const {
  if (value_ > static_cast<std::uint64_t>(INT64_MAX)) internal_error("this is 53-bit");
  return static_cast<std::int64_t>(value_);
}

}  // namespace quorlith

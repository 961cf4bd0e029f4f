/*
 * Admits only rates that pass is_valid(): 48000 passes, while 44100 leaves a remainder of 20100
 * and becomes an invalid-query error.
 */
#include "numerics/sampling_rate.h"

#include <string>

#include "base/invalid_query.h"

namespace quorlith {

Result<SamplingRate> SamplingRate::make(std::uint32_t rate) {
  if (!is_valid(rate)) {
    return invalid_query_error(InvalidQueryError("サンプリングレート", std::to_string(rate),
                                                 invalid_query::IsNotMultipleOfBaseSamplingRate{}));
  }
  return SamplingRate(rate);
}

}  // namespace quorlith

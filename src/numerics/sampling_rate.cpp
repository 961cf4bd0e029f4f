#include "numerics/sampling_rate.h"

#include <string>

namespace quorlith {

Result<SamplingRate> SamplingRate::make(std::uint32_t rate) {
  if (!is_valid(rate)) {
    return Error::invalid_query(
        InvalidQueryError("サンプリングレート", std::to_string(rate),
                          invalid_query::IsNotMultipleOfBaseSamplingRate{}));
  }
  return SamplingRate(rate);
}

}  // namespace quorlith

#pragma once

// Runtime status objects: NULL is success; anything else carries the runtime's
// message and is released here, so call sites only write
// `QL_TRY(ort_check(api.SomeCall(...)))`.

#include "base/result.h"
#include "core/infer/runtimes/ort_api.h"

namespace quorlith {

// The runtime's message as a cause; releases the status. `status` must not be null.
Cause ort_status_cause(const ort::Api& api, OrtStatus* status);
// Success for NULL, else the status's cause.
CauseOr<void> ort_check(const ort::Api& api, OrtStatus* status);
// The same with the process-wide table of the loaded runtime.
CauseOr<void> ort_check(OrtStatus* status);

}  // namespace quorlith

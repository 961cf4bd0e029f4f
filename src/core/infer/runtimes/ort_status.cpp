/*
 * Turns the runtime's status objects into causes.
 */
#include "core/infer/runtimes/ort_status.h"

#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith {

Cause ort_status_cause(const ort::Api& api, OrtStatus* status) {
  const char* message = api.GetErrorMessage(status);
  // Copied first because the message dies with the status. A null message becomes empty text, and
  // the result is still a failure.
  std::string text = message != nullptr ? message : "";
  api.ReleaseStatus(status);
  return make_cause(std::move(text));
}

CauseOr<void> ort_check(const ort::Api& api, OrtStatus* status) {
  if (status == nullptr) return {};
  return ort_status_cause(api, status);
}

CauseOr<void> ort_check(OrtStatus* status) {
  return ort_check(ort_api(), status);
}

}  // namespace quorlith
